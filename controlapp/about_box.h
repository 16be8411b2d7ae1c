#pragma once

// `TAboutBox`: the About dialog, created hidden at start-up and shown modally
// on demand.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TAboutBox final : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  QFrame* Panel1;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Comments;
  QPushButton* OKButton;

 private:
  void OKButtonClick();
};
