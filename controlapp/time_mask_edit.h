#pragma once

// `me_time`: the masked time editor. Only digits go into the six places; the
// colons stay. Once the user changed the text it may be left only with a
// time of day in all six places, and Esc brings back the text it was opened
// with.

#include <QLineEdit>

class TimeMaskEdit final : public QLineEdit {
  Q_OBJECT

 public:
  explicit TimeMaskEdit(QWidget* parent);

  // Shows `maskText` as the text the editor was opened with; not a change.
  void Prime(const QString& maskText);

  // Unchanged since primed, or a time of day in all six digit places.
  bool MayLeave() const;

  // Back to the text it was opened with.
  void Restore();

 signals:
  // The user tried to move the focus on from a text that may not be left.
  void leaveRefused();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  QString primed_;
};
