#include <QFileInfo>
#include <cerrno>

#include "error_box_text.h"

namespace timer {

QString ApplicationTitle(const QString& programPath) {
  QString name = QFileInfo(programPath).fileName();
  if (const qsizetype dot = name.indexOf(u'.'); dot >= 0) {
    name.truncate(dot);
  }
  return name.left(1) + name.mid(1).toLower();
}

QString WithFullStop(const QString& message) {
  if (!message.isEmpty() && message.back() > u'.') {
    return message + u'.';
  }
  return message;
}

QString ExchangeErrorText(int error, int tries) {
  switch (error) {
    case ETIMEDOUT:
      return QStringLiteral(
                 "Компьютер был слишком занят и не выдержал времени обмена с устройством "
                 "(попыток: %1). Повторите, когда компьютер будет менее загружен.")
          .arg(tries);
    case EPROTO:
      return QStringLiteral(
          "COM порт не передаёт линию CTS: USB-переходники класса CDC-ACM (драйвер cdc_acm; "
          "CH343, CH9102, переходники на микроконтроллере) не могут работать с устройством. "
          "Используйте переходник на микросхеме FTDI, CP210x, PL2303 или CH340 с линиями DTR, "
          "RTS и CTS.");
    case EILSEQ:
      return QStringLiteral(
          "Ответ устройства искажён (неверный маркер или конец образа). Проверьте кабель и "
          "линии DTR, RTS и CTS переходника.");
    case EIO:
      return QStringLiteral("COM порт пропал во время обмена. Проверьте, подключён ли переходник.");
    default:
      return QStringLiteral("Устройство не подключено или не выбран COM порт");
  }
}

}  // namespace timer
