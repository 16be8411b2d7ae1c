// The program's settings store alone, for the registry tests under Wine:
//   settings_probe load            prints "com=<n> auto=<0|1>", then
//                                  "error: <text>" when the load failed
//   settings_probe save <com> <0|1>  prints "saved" or "error: <text>"
// What the load leaves is printed too when it fails: a value read before the
// failing one is kept.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "model/settings_store.h"

namespace {

int Report(const std::optional<model::SettingsError>& error) {
  if (error) {
    std::printf("error: %s\n", error->message.toUtf8().constData());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "load" && argc == 2) {
    model::TimerSettings settings;
    const std::optional<model::SettingsError> error = model::LoadSettings(settings);
    std::printf("com=%d auto=%d\n", settings.com, settings.autoread ? 1 : 0);
    return Report(error);
  }
  if (command == "save" && argc == 4) {
    const std::optional<model::SettingsError> error =
        model::SaveSettings({std::atoi(argv[2]), std::atoi(argv[3]) != 0});
    if (!error) {
      std::printf("saved\n");
    }
    return Report(error);
  }
  std::fprintf(stderr, "usage: settings_probe load | save <com> <0|1>\n");
  return 2;
}
