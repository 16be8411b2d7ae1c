#include "model/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <initializer_list>
#include <limits>
#include <utility>

#include "settings_errors.h"
#include "settings_ini.h"

// The file is read and written here, in the format of settings_ini.h; only
// "com" and "auto" are ever taken apart, every other value is kept as the
// text it is.

namespace model {
namespace {

constexpr auto kOrganisation = "Marven";
constexpr auto kFileName = "Vestrel.conf";
constexpr QStringView kComName = u"com";
constexpr QStringView kAutoName = u"auto";

// Ours is some 25 bytes; a file this large was not written by the program.
constexpr qint64 kMaxFileSize = 1 << 20;

// What the file at `path` holds, or nothing when it is missing or cannot be
// read. A folder, a device or a pipe in the file's place is no settings file
// (and opening a pipe would wait for a writer).
std::optional<ini::IniText> ReadSettingsFile(const QString& path) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.isFile() || info.size() > kMaxFileSize) {
    return std::nullopt;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return std::nullopt;
  }
  const QByteArray data = file.read(kMaxFileSize + 1);
  if (data.size() > kMaxFileSize) {
    return std::nullopt;
  }
  return ini::ReadIniText(data);
}

enum class WriteOutcome {
  stored,
  no_place,  // the folder cannot be created or the file not opened for writing
  failed,    // the file was open, but the text did not get into it
};

// Stores `value` as `name` in the file at `path`, keeping the file's other
// values; a damaged or unreadable file is replaced. The file is written
// whole to a new file that then takes its place.
WriteOutcome WriteValue(const QString& path, QStringView name, std::int32_t value) {
  if (path.isEmpty()) {
    return WriteOutcome::no_place;
  }
  ini::IniValues values;
  if (const std::optional<ini::IniText> text = ReadSettingsFile(path)) {
    values = text->values;
  }
  // Any other spelling of the same key would be read instead of this one.
  values.removeIf([name](const auto& entry) {
    return !entry.key().contains(u'/') && ini::UnescapedKey(entry.key().toUtf8()) == name;
  });
  values.insert(name.toString(), QString::number(value));
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    return WriteOutcome::no_place;
  }
  // Unbuffered, so that a failed write shows in write() and commit(): a
  // buffered QSaveFile commits an empty file when its last flush fails.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    return WriteOutcome::no_place;
  }
  const QByteArray text = ini::IniFileText(values);
  if (file.write(text) != text.size() || !file.commit()) {
    return WriteOutcome::failed;
  }
  return WriteOutcome::stored;
}

struct DwordRead {
  std::int32_t value = 0;
  std::optional<SettingsError> error;
};

// A value is kept as a 32-bit word: any number from -2^31 to 2^32 - 1 reads
// as its low 32 bits, as the word it was saved from. A longer number cannot
// be such a word; a text that is no number is the wrong type, and so is
// every "@" form of Qt's but "@String(...)".
DwordRead ReadDword(const ini::IniValues& named, QStringView name) {
  const auto found = named.constFind(name.toString());
  if (found == named.constEnd()) {
    return {0, GetDataError(name)};
  }
  std::optional<QString> text = ini::UnescapedValue(*found);
  // Qt's one "@" form that holds a plain text; the others stand for objects.
  if (text && text->startsWith(u"@String(") && text->endsWith(u')')) {
    text = text->sliced(8).chopped(1);
  }
  static const QRegularExpression kDecimal(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
  if (!text || !kDecimal.match(*text).hasMatch()) {
    return {0, DataTypeError(name)};
  }
  bool ok = false;
  const qlonglong number = text->toLongLong(&ok, 10);
  if (!ok || number < std::numeric_limits<std::int32_t>::min() ||
      number > std::numeric_limits<std::uint32_t>::max()) {
    return {0, GetDataError(name)};
  }
  return {static_cast<std::int32_t>(static_cast<std::uint32_t>(number)), std::nullopt};
}

}  // namespace

// Found without a QSettings object on the file itself: that would read the
// file with Qt's reader and keep a cache of it, shared with every other such
// object, that the store's own writes would leave stale. The object asked
// names a file beside it that nobody opens.
QString SettingsFilePath() {
  const QSettings neighbour(QSettings::NativeFormat, QSettings::UserScope, kOrganisation,
                            QStringLiteral("Vestrel.path"));
  return QFileInfo(neighbour.fileName()).dir().filePath(kFileName);
}

std::optional<SettingsError> LoadSettings(const QString& path, TimerSettings& settings) {
  // As Qt's reader does, a damaged file reads as if it held nothing.
  const std::optional<ini::IniText> text = ReadSettingsFile(path);
  if (!text || text->damaged || text->values.isEmpty()) {
    return std::nullopt;
  }
  const DwordRead com = ReadDword(text->named, kComName);
  if (com.error) {
    return com.error;
  }
  settings.com = com.value;
  const DwordRead autoread = ReadDword(text->named, kAutoName);
  if (autoread.error) {
    return autoread.error;
  }
  settings.autoread = autoread.value != 0;
  return std::nullopt;
}

// A store that cannot be opened saves nothing, without a word; only a value
// that fails to be stored in an opened file is an error.
std::optional<SettingsError> SaveSettings(const QString& path, const TimerSettings& settings) {
  for (const auto& [name, value] :
       {std::pair{kComName, settings.com}, std::pair{kAutoName, settings.autoread ? 1 : 0}}) {
    switch (WriteValue(path, name, value)) {
      case WriteOutcome::stored:
        break;
      case WriteOutcome::no_place:
        return std::nullopt;
      case WriteOutcome::failed:
        return SetDataError(name);
    }
  }
  return std::nullopt;
}

std::optional<SettingsError> LoadSettings(TimerSettings& settings) {
  return LoadSettings(SettingsFilePath(), settings);
}

std::optional<SettingsError> SaveSettings(const TimerSettings& settings) {
  return SaveSettings(SettingsFilePath(), settings);
}

}  // namespace model
