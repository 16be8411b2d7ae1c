#include "shared/default_port.h"

#include <limits>

#include "model/port_list.h"
#include "model/settings_store.h"

namespace timerctl::shared {
PortChoice ChoosePort(std::optional<int> given) {
  if (given) {
    return {*given, {}};
  }
  // The store reads "com" first and keeps what it read before a value that
  // fails; "auto" is the program's own concern, so only a failing "com"
  // stops timerctl.
  constexpr std::int32_t kUnread = std::numeric_limits<std::int32_t>::min();
  model::TimerSettings settings;
  settings.com = kUnread;
  const std::optional<model::SettingsError> error = model::LoadSettings(settings);
  if (error && settings.com == kUnread) {
    return {0, "no --port given, and the timer program's settings cannot be read: " +
                   error->message.toStdString()};
  }
  if (settings.com == kUnread) {
    settings.com = model::TimerSettings{}.com;
  }
  if (settings.com < 0 || settings.com >= model::kListedPorts) {
    return {0, "no port: give --port N (1 for COM1), or choose the port in the timer program"};
  }
  return {settings.com + 1, {}};
}

}  // namespace timerctl::shared
