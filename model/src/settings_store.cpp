#include "model/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <algorithm>
#include <limits>

#include "settings_errors.h"
#include "settings_ini.h"

// The file is read here in the format of settings_ini.h, of which only
// "com" and "auto" are taken apart, and written whole with just those two.

namespace model {
namespace {

constexpr auto kOrganisation = "Marven";
constexpr auto kFileName = "Vestrel.conf";
constexpr QStringView kComName = u"com";
constexpr QStringView kAutoName = u"auto";

// Ours is some 25 bytes; of a longer file only this much is read, up to
// its last whole line.
constexpr qint64 kMaxFileSize = 1 << 20;

// What the file at `path` holds, or nothing when it is missing or cannot be
// read. A folder, a device or a pipe in the file's place is no settings file
// (and opening a pipe would wait for a writer).
std::optional<ini::IniValues> ReadSettingsFile(const QString& path) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    return std::nullopt;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return std::nullopt;
  }
  QByteArray data = file.read(kMaxFileSize + 1);
  if (data.size() > kMaxFileSize) {
    data.truncate(std::max(data.lastIndexOf('\n', kMaxFileSize - 1), qsizetype{0}));
  }
  return ini::ReadIniText(data);
}

enum class WriteOutcome {
  stored,
  no_place,  // the folder cannot be created, or a folder stands in the file's place
  failed,    // the folder refused the new file, or the text did not get into it
};

// The file at `path` made anew with `text`: written whole to a new file
// that then takes its place.
WriteOutcome WriteFile(const QString& path, const QByteArray& text) {
  if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()) || QFileInfo(path).isDir()) {
    return WriteOutcome::no_place;
  }
  // Unbuffered, so that a failed write shows in write() and commit(): a
  // buffered QSaveFile commits an empty file when its last flush fails.
  QSaveFile file(path);
  // The new file is made beside the old one: a folder that takes no new
  // file (read-only, or another user's) would drop the choices on every
  // close, however writable the old file is, which stays as it was.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    return WriteOutcome::failed;
  }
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
  const std::optional<ini::IniValues> values = ReadSettingsFile(path);
  // Neither value anywhere, whatever else the file holds: a first run.
  if (!values ||
      (!values->contains(kComName.toString()) && !values->contains(kAutoName.toString()))) {
    return std::nullopt;
  }
  const DwordRead com = ReadDword(*values, kComName);
  if (com.error) {
    return com.error;
  }
  settings.com = com.value;
  const DwordRead autoread = ReadDword(*values, kAutoName);
  if (autoread.error) {
    return autoread.error;
  }
  settings.autoread = autoread.value != 0;
  return std::nullopt;
}

// A store that cannot be opened saves nothing, without a word; a folder
// that refuses the new file, or a file that was open but did not take the
// text, is an error, for "com", the first value it could not store.
// Whatever else the file held goes: the two values are all the program
// keeps.
std::optional<SettingsError> SaveSettings(const QString& path, const TimerSettings& settings) {
  const QByteArray text = QStringLiteral("[General]\n%1=%2\n%3=%4\n")
                              .arg(kComName)
                              .arg(settings.com)
                              .arg(kAutoName)
                              .arg(settings.autoread ? 1 : 0)
                              .toUtf8();
  if (WriteFile(path, text) == WriteOutcome::failed) {
    return SetDataError(kComName);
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
