// The settings in the registry: HKEY_CURRENT_USER\Software\Marven\Vestrel,
// "com" and "auto" as REG_DWORD, through the Win32 calls themselves. Qt's
// registry settings would hand back a value of another type converted to a
// number where the program must refuse it.
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>

#include "model/settings_store.h"
#include "settings_errors.h"

namespace model {
namespace {

constexpr wchar_t kSubkey[] = L"Software\\Marven\\Vestrel";
constexpr QStringView kComName = u"com";
constexpr QStringView kAutoName = u"auto";

// An open key, closed when it goes.
class RegistryKey {
 public:
  explicit RegistryKey(HKEY key) : key_(key) {}
  ~RegistryKey() { ::RegCloseKey(key_); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_;
};

const wchar_t* WideName(QStringView name) {
  return reinterpret_cast<const wchar_t*>(name.utf16());
}

struct DwordRead {
  std::int32_t value = 0;
  std::optional<SettingsError> error;
};

// A 4-byte buffer is offered, so a missing value and data longer than a
// word fail alike; what fits but is not REG_DWORD is the wrong type. A
// REG_DWORD shorter than 4 bytes reads as its bytes, the rest zero.
DwordRead ReadDword(HKEY key, QStringView name) {
  std::array<BYTE, sizeof(DWORD)> data{};
  DWORD type = REG_NONE;
  DWORD size = data.size();
  if (::RegQueryValueExW(key, WideName(name), nullptr, &type, data.data(), &size) !=
      ERROR_SUCCESS) {
    return {0, GetDataError(name)};
  }
  if (type != REG_DWORD) {
    return {0, DataTypeError(name)};
  }
  std::uint32_t word = 0;
  std::memcpy(&word, data.data(), sizeof(word));
  return {static_cast<std::int32_t>(word), std::nullopt};
}

bool WriteDword(HKEY key, QStringView name, std::int32_t value) {
  const auto word = static_cast<DWORD>(value);
  return ::RegSetValueExW(key, WideName(name), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&word),
                          sizeof(word)) == ERROR_SUCCESS;
}

}  // namespace

// A key that cannot be opened, on a first run or without access, is no
// error: the settings stay as they are.
std::optional<SettingsError> LoadSettings(TimerSettings& settings) {
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kSubkey, 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  const RegistryKey key(opened);
  const DwordRead com = ReadDword(key.get(), kComName);
  if (com.error) {
    return com.error;
  }
  settings.com = com.value;
  const DwordRead autoread = ReadDword(key.get(), kAutoName);
  if (autoread.error) {
    return autoread.error;
  }
  settings.autoread = autoread.value != 0;
  return std::nullopt;
}

// A key that can be neither opened nor created saves nothing, without a
// word; only a value that fails to be set in an open key is an error.
std::optional<SettingsError> SaveSettings(const TimerSettings& settings) {
  HKEY opened = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, kSubkey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &opened, nullptr) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  const RegistryKey key(opened);
  for (const auto& [name, value] :
       {std::pair{kComName, settings.com}, std::pair{kAutoName, settings.autoread ? 1 : 0}}) {
    if (!WriteDword(key.get(), name, value)) {
      return SetDataError(name);
    }
  }
  return std::nullopt;
}

}  // namespace model
