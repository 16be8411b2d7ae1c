#include "message_boxes.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "model/error_box_text.h"

namespace {

void ShowErrorBox(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

void QtMessageBoxes::ShowExchangeError(QWidget* parent) {
  ShowErrorBox(parent, QStringLiteral("Ошибка обмена"),
               QStringLiteral("Устройство не подключено или не выбран COM порт"));
}

void QtMessageBoxes::ShowWriteError(QWidget* parent) {
  ShowErrorBox(parent, QStringLiteral("Ошибка обмена"),
               QStringLiteral("Данные не записаны в устройство полностью. Повторите запись."));
}

void QtMessageBoxes::ShowPlatformError(QWidget* parent, const QString& message) {
  ShowErrorBox(parent, model::ApplicationTitle(QCoreApplication::applicationFilePath()),
               model::WithFullStop(message));
}
