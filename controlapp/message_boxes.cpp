/*
 * Both helpers build a box on the stack and block in exec() until it is dismissed, one with a lone
 * OK, the other returning true only for Да. The public methods supply just the caption and text,
 * so icon, buttons and text format are settled in one place.
 */
#include "message_boxes.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include "error_box_text.h"

namespace {

void ShowErrorBox(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
  // Qt's default AutoText would render a message that looks like HTML as markup; plain text shows
  // its characters as they are.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// Да and Нет in the window's own words, whatever language Qt's buttons
// speak; Нет is what Enter and Esc give.
bool AskYesNo(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::PlainText);
  QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  // Buttons added by text have no standard code to compare, so the answer is told by pointer,
  // while box, their owner, still lives.
  return box.clickedButton() == yes;
}

}  // namespace

void QtMessageBoxes::ShowExchangeError(QWidget* parent, const QString& text) {
  ShowErrorBox(parent, QStringLiteral("Ошибка обмена"), text);
}

void QtMessageBoxes::ShowWriteError(QWidget* parent) {
  ShowErrorBox(parent, QStringLiteral("Ошибка обмена"),
               QStringLiteral("Данные не записаны в устройство полностью. Повторите запись."));
}

void QtMessageBoxes::ShowPlatformError(QWidget* parent, const QString& message) {
  ShowErrorBox(parent, timer::ApplicationTitle(QCoreApplication::applicationFilePath()),
               timer::WithFullStop(message));
}

// The port number itself goes in, not a list index: 3 gives "COM3 занят другой программой."
void QtMessageBoxes::ShowPortInUse(QWidget* parent, int port) {
  ShowErrorBox(parent, QStringLiteral("Ошибка обмена"),
               QStringLiteral("COM%1 занят другой программой.").arg(port));
}

// The 16 is typed into the text, not taken from timer::kEventRows, so the two have to change
// together.
bool QtMessageBoxes::AskWriteUnread(QWidget* parent) {
  return AskYesNo(parent, QStringLiteral("Запись"),
                  QStringLiteral("Таблица событий не прочитана из устройства. Запись заменит все "
                                 "16 событий таблицей программы. Записать?"));
}

bool QtMessageBoxes::AskCloseUnwritten(QWidget* parent) {
  return AskYesNo(parent, QStringLiteral("Таймер"),
                  QStringLiteral("Изменения не записаны в устройство. Закрыть программу?"));
}

bool QtMessageBoxes::AskReadUnwritten(QWidget* parent) {
  return AskYesNo(parent, QStringLiteral("Чтение"),
                  QStringLiteral("Изменения не записаны в устройство. Прочитать и заменить их?"));
}
