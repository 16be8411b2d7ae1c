#pragma once

// The program's two remembered choices, the port list's item index as "com"
// and reading at start-up as "auto": on Windows in the registry
// (HKEY_CURRENT_USER\Software\Marven\Vestrel, both REG_DWORD), elsewhere
// in a per-user settings file. Both stores fail with the same texts.

#include <QString>
#include <cstdint>
#include <optional>

namespace model {

// The port list's item index (-1 none, 0-3 COM1-COM4; other values select
// nothing) and reading at start-up.
struct TimerSettings {
  std::int32_t com = -1;
  bool autoread = false;
};

struct SettingsError {
  QString message;  // e.g. "Failed to get data for 'com'"
};

// The file store only (not on Windows).
//
// The program's per-user file, Marven/Vestrel.conf in the user's settings
// folder (where QSettings keeps per-user files, QSettings::setPath
// included). The command-line tool reads the same file.
QString SettingsFilePath();

// Reads "com", then "auto" from the store into `settings`. In the registry:
// a key that cannot be opened is a first run; a value that is missing or
// longer than 4 bytes fails with "Failed to get data for '<name>'", one of
// at most 4 bytes that is not REG_DWORD with "Invalid data type for
// '<name>'". In either store a value read before a failing one stays in
// `settings`.
//
// In the file, read line by line: a line that is neither a section, a
// comment nor a value, an unknown key, or anything past the first 1 MiB, is
// passed over, and "com" and "auto" are read where they stand in [General].
// A file that holds neither, one that is missing, cannot be read or is no
// regular file is a first run: `settings` is left as it is and no error
// results. Fails with "Failed to get data for '<name>'" when one of the two
// is missing or does not fit 32 bits, "Invalid data type for '<name>'" when
// it is no integer (a list, or an "@" form other than "@String(...)", among
// them).
[[nodiscard]] std::optional<SettingsError> LoadSettings(TimerSettings& settings);

// Writes "com", then "auto" (0 or 1) to the store. In the registry the key
// is created when missing; one that can be neither opened nor created saves
// nothing and no error results, and a value that cannot be set fails with
// "Failed to set data for '<name>'".
//
// In the file: a new file of the two values, "[General]", "com=<n>",
// "auto=<0|1>", made beside the old one and then put in its place. Where
// the file's folder cannot be created, or a folder stands where the file
// goes, nothing is stored and no error results, as for a key that cannot be
// opened; a folder that refuses the new file (read-only, say), or a write
// that fails once the file is open, fails with "Failed to set data for
// 'com'", the first value it could not store, and the old file stays.
[[nodiscard]] std::optional<SettingsError> SaveSettings(const TimerSettings& settings);

// The file store only: the same on the file at `path`.
[[nodiscard]] std::optional<SettingsError> LoadSettings(const QString& path,
                                                        TimerSettings& settings);
[[nodiscard]] std::optional<SettingsError> SaveSettings(const QString& path,
                                                        const TimerSettings& settings);

}  // namespace model
