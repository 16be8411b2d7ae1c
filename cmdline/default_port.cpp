/*
 * Picks the port for a command: a given number is taken unchecked, otherwise the timer program's
 * stored choice counts, and port 0 comes with a message when there is none to use.
 */
#include "default_port.h"

#include "timer/settings_store.h"

namespace timerctl {
namespace {

// The program's port list: COM1-COM4.
constexpr int kListedPorts = 4;

}  // namespace

PortChoice ChoosePort(std::optional<int> given) {
  if (given) {
    return {*given, {}};
  }
  timer::TimerSettings settings;
  if (const std::optional<timer::SettingsError> error = timer::LoadSettings(settings)) {
    return {0, "no --port given, and the timer program's settings cannot be read: " +
                   error->message.toStdString()};
  }
  // The stored value counts from 0: 0 becomes COM1 and 3 becomes COM4, while -1 or 4 is refused.
  if (settings.com < 0 || settings.com >= kListedPorts) {
    return {0, "no port: give --port N (1 for COM1), or choose the port in the timer program"};
  }
  return {settings.com + 1, {}};
}

}  // namespace timerctl
