#pragma once

// `TabSheet1`, "Нагрузки": the timer's clock and its four load states.

#include <QWidget>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

class LoadsPage final : public QWidget {
  Q_OBJECT

 public:
  explicit LoadsPage(QWidget* parent);

  // c1 ... c4, load 1 first.
  std::array<QCheckBox*, 4> Loads() const { return {c1, c2, c3, c4}; }

  QLabel* Label4;
  QLineEdit* e_time;  // display only
  QGroupBox* GroupBox2;
  QCheckBox* c1;
  QCheckBox* c2;
  QCheckBox* c3;
  QCheckBox* c4;

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The check boxes in two rows inside the group box's frame, whose top
  // the style and the title's font decide.
  void PlaceLoads();
};
