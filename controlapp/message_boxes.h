#pragma once

// The modal boxes the program shows, behind an interface so that tests can
// stand in for the user who dismisses or answers them.

#include <QString>

class QWidget;

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;

  // After a failed exchange: `text` (timer::ExchangeErrorText: "Устройство не
  // подключено или не выбран COM порт" when nothing answered or no port is
  // open), caption "Ошибка обмена", error icon, OK. Returns once dismissed.
  virtual void ShowExchangeError(QWidget* parent, const QString& text) = 0;

  // After a write that the device, read back, does not hold whole: "Данные не
  // записаны в устройство полностью. Повторите запись.", caption "Ошибка
  // обмена", error icon, OK. Returns once dismissed.
  virtual void ShowWriteError(QWidget* parent) = 0;

  // The platform's error box for an error raised in a handler: `message`
  // with the full-stop rule, the application title as caption, error icon,
  // OK. Returns once dismissed.
  virtual void ShowPlatformError(QWidget* parent, const QString& message) = 0;

  // Before an exchange when another program holds the port chosen, COM
  // `port`: "COM<port> занят другой программой.", caption "Ошибка обмена",
  // error icon, OK. Returns once dismissed.
  virtual void ShowPortInUse(QWidget* parent, int port) = 0;

  // Before a write when nothing was read from the timer on the chosen port:
  // "Таблица событий не прочитана из устройства. Запись заменит все 16
  // событий таблицей программы. Записать?", caption "Запись", warning icon,
  // Да and Нет, Нет the default and Esc's answer. True for Да.
  virtual bool AskWriteUnread(QWidget* parent) = 0;

  // Before closing with loads or events the timer was not last known to
  // hold: "Изменения не записаны в устройство. Закрыть программу?", caption
  // "Таймер", warning icon, Да and Нет, Нет the default and Esc's answer.
  // True for Да.
  virtual bool AskCloseUnwritten(QWidget* parent) = 0;

  // Before a read with loads or events the timer was not last known to
  // hold, which the read would replace: "Изменения не записаны в
  // устройство. Прочитать и заменить их?", caption "Чтение", warning icon, Да
  // and Нет, Нет the default and Esc's answer. True for Да.
  virtual bool AskReadUnwritten(QWidget* parent) = 0;
};

// The boxes as the user sees them.
class QtMessageBoxes final : public MessageBoxes {
 public:
  void ShowExchangeError(QWidget* parent, const QString& text) override;
  void ShowWriteError(QWidget* parent) override;
  void ShowPlatformError(QWidget* parent, const QString& message) override;
  void ShowPortInUse(QWidget* parent, int port) override;
  bool AskWriteUnread(QWidget* parent) override;
  bool AskCloseUnwritten(QWidget* parent) override;
  bool AskReadUnwritten(QWidget* parent) override;
};
