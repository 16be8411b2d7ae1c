#pragma once

// `TabSheet3`, "Параметры": the port, reading at start-up, and the About
// button.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class OptionsPage final : public QWidget {
  Q_OBJECT

 public:
  explicit OptionsPage(QWidget* parent);

  QLabel* Label3;
  QComboBox* cbcom;  // item index + 1 is the port number
  QCheckBox* cbonload;
  QPushButton* Button9;
};
