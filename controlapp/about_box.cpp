#include "about_box.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "program_font.h"

namespace {

QLabel* MakeLine(const QString& name, const QString& text, QWidget* parent, int top) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->move(16, top);
  label->adjustSize();
  return label;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent),
      Panel1(new QFrame(this)),
      ProductName(MakeLine(QStringLiteral("ProductName"),
                           QStringLiteral("Программа управления таймером"), Panel1, 16)),
      Version(MakeLine(QStringLiteral("Version"), QStringLiteral("Версия 1.2"), Panel1, 32)),
      Comments(MakeLine(QStringLiteral("Comments"), QStringLiteral("Четыре нагрузки, 16 событий"),
                        Panel1, 56)),
      OKButton(new QPushButton(QStringLiteral("OK"), this)) {
  setObjectName(QStringLiteral("AboutBox"));
  setFont(ProgramFont());
  for (QLabel* line : {ProductName, Version, Comments}) {
    line->adjustSize();
  }
  setWindowTitle(QStringLiteral("О программе"));
  setFixedSize(239, 141);
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
  // Lowered outside, raised inside.
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Panel1->setGeometry(8, 8, 217, 89);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setGeometry(79, 108, 75, 25);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

void TAboutBox::OKButtonClick() {
  done(QDialog::Accepted);
}
