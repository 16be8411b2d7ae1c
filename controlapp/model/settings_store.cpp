#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QVariant>
#include <algorithm>
#include <limits>
#include <vector>

#include "timer_model.h"

// The settings file is a plain INI file, but Qt's own INI reader is kept
// away from it: that reader turns "@Variant(...)" and "@ByteArray(...)" texts
// into objects while it parses, and a damaged or hostile file can make it
// allocate gigabytes before a value is even looked at. The store reads and
// writes the file itself; every value stays the text it is in the file, and
// only "com" and "auto" are ever taken apart.

namespace timer {
namespace {

constexpr auto kOrganisation = "Marven";
constexpr auto kFileName = "Vestrel.conf";
constexpr QStringView kComName = u"com";
constexpr QStringView kAutoName = u"auto";

// Ours is some 25 bytes; a file this large was not written by the program.
constexpr qint64 kMaxFileSize = 1 << 20;

SettingsError GetDataError(QStringView name) {
  return {QStringLiteral("Failed to get data for '%1'").arg(name)};
}

SettingsError DataTypeError(QStringView name) {
  return {QStringLiteral("Invalid data type for '%1'").arg(name)};
}

SettingsError SetDataError(QStringView name) {
  return {QStringLiteral("Failed to set data for '%1'").arg(name)};
}

// ---- INI text, read as Qt writes it

struct IniLine {
  QByteArrayView text;
  qsizetype equals = -1;  // the first "=" outside quotes, -1 when none
};

bool IsIniSpace(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

bool IsLineBreak(char ch) {
  return ch == '\n' || ch == '\r';
}

// The logical lines of an INI text, split the way Qt's reader splits them:
// a line ends at a line break outside double quotes; a ";" outside quotes
// starts a comment that runs to the end of the line; a backslash keeps the
// character after it, a line break too.
std::vector<IniLine> SplitIniLines(QByteArrayView data) {
  std::vector<IniLine> lines;
  const qsizetype size = data.size();
  qsizetype i = 0;
  while (true) {
    while (i < size && IsIniSpace(data[i])) {
      ++i;
    }
    if (i == size) {
      return lines;
    }
    if (data[i] == ';') {
      while (i < size && !IsLineBreak(data[i])) {
        ++i;
      }
      continue;
    }
    IniLine line;
    const qsizetype start = i;
    bool quoted = false;
    while (i < size) {
      const char ch = data[i];
      if (ch == '\\') {
        i = std::min(i + 2, size);
        if (i < size && IsLineBreak(data[i]) && IsLineBreak(data[i - 1]) &&
            data[i] != data[i - 1]) {
          ++i;  // "\r\n" and "\n\r" count as one break
        }
        continue;
      }
      if (ch == '"') {
        quoted = !quoted;
      } else if (!quoted && (IsLineBreak(ch) || ch == ';')) {
        break;
      } else if (!quoted && ch == '=' && line.equals < 0) {
        line.equals = i - start;
      }
      ++i;
    }
    line.text = data.sliced(start, i - start);
    lines.push_back(line);
  }
}

// A key or section name as Qt escapes it: "%XX" and "%UXXXX" stand for a
// character, a backslash for "/".
QString UnescapedKey(QByteArrayView raw) {
  const QString text = QString::fromUtf8(raw);
  QString key;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\') {
      key += u'/';
      continue;
    }
    if (text[i] == u'%' && i + 1 < text.size()) {
      const bool wide = text[i + 1] == u'U';
      const qsizetype digits = wide ? 4 : 2;
      const qsizetype first = i + 1 + (wide ? 1 : 0);
      bool ok = false;
      const ushort code = first + digits <= text.size()
                              ? QStringView(text).sliced(first, digits).toUShort(&ok, 16)
                              : 0;
      if (ok) {
        key += QChar(code);
        i = first + digits - 1;
        continue;
      }
    }
    key += text[i];
  }
  return key;
}

struct IniText {
  // "key" for the [General] section, "section/key" for others, as written
  // in the file; each value the text after its "=", still escaped and
  // quoted as in the file.
  QSettings::SettingsMap values;
  // The same values by their keys unescaped, a later line winning, as Qt
  // reads them.
  QSettings::SettingsMap named;
  // A line that is neither a section, a comment nor a value, or a section
  // name without "]": Qt's reader reports such a file as damaged.
  bool damaged = false;
};

IniText ReadIniText(QByteArrayView data) {
  if (data.startsWith("\xEF\xBB\xBF")) {
    data = data.sliced(3);
  }
  IniText result;
  QString section;      // empty for [General], else "name/"
  QString sectionName;  // the same unescaped
  for (const IniLine& line : SplitIniLines(data)) {
    if (line.text.startsWith('[')) {
      qsizetype close = line.text.indexOf(']');
      if (close < 0) {
        result.damaged = true;
        close = line.text.size();
      }
      const QByteArrayView name = line.text.first(close).sliced(1).trimmed();
      const bool general = name.compare("general", Qt::CaseInsensitive) == 0;
      section = general ? QString() : QString::fromUtf8(name) + u'/';
      sectionName = general ? QString() : UnescapedKey(name) + u'/';
      continue;
    }
    if (line.equals < 0) {
      result.damaged = true;
      continue;
    }
    const QByteArrayView key = line.text.first(line.equals).trimmed();
    const QString value = QString::fromUtf8(line.text.sliced(line.equals + 1).trimmed());
    result.values.insert(section + QString::fromUtf8(key), value);
    result.named.insert(sectionName + UnescapedKey(key), value);
  }
  return result;
}

// The value of `ch` as a digit in `base` (8 or 16), -1 when it is none.
int DigitValue(QChar ch, int base) {
  const char16_t c = ch.unicode();
  if (c >= u'0' && c <= u'9' && c - u'0' < base) {
    return c - u'0';
  }
  if (base == 16 && c >= u'a' && c <= u'f') {
    return c - u'a' + 10;
  }
  if (base == 16 && c >= u'A' && c <= u'F') {
    return c - u'A' + 10;
  }
  return -1;
}

char16_t NamedEscape(QChar letter) {
  switch (letter.unicode()) {
    case u'a':
      return u'\a';
    case u'b':
      return u'\b';
    case u'f':
      return u'\f';
    case u'n':
      return u'\n';
    case u'r':
      return u'\r';
    case u't':
      return u'\t';
    case u'v':
      return u'\v';
    case u'"':
    case u'?':
    case u'\'':
    case u'\\':
      return letter.unicode();
    default:
      return 0;
  }
}

// The text a value stands for, unescaped as Qt's reader does it: double
// quotes removed, blanks after a closing quote dropped, backslash escapes
// replaced. Empty when the value is a list (a "," outside quotes).
std::optional<QString> UnescapedValue(QStringView raw) {
  QString text;
  bool quoted = false;
  qsizetype i = 0;
  while (i < raw.size()) {
    const QChar ch = raw[i++];
    if (ch == u'\\') {
      if (i == raw.size()) {
        break;
      }
      const QChar letter = raw[i++];
      if (const char16_t named = NamedEscape(letter)) {
        text += QChar(named);
        continue;
      }
      const int base = letter == u'x' ? 16 : DigitValue(letter, 8) >= 0 ? 8 : 0;
      if (base == 8) {
        --i;  // the first octal digit is part of the code
      }
      if (base == 0 || i == raw.size() || DigitValue(raw[i], base) < 0) {
        continue;  // any other escaped character, a line break too, is dropped
      }
      char16_t code = 0;
      for (; i < raw.size() && DigitValue(raw[i], base) >= 0; ++i) {
        code = static_cast<char16_t>(code * base + DigitValue(raw[i], base));
      }
      text += QChar(code);
      continue;
    }
    if (ch == u'"') {
      quoted = !quoted;
      while (!quoted && i < raw.size() && (raw[i] == u' ' || raw[i] == u'\t')) {
        ++i;
      }
      continue;
    }
    if (ch == u',' && !quoted) {
      return std::nullopt;
    }
    text += ch;
  }
  return text;
}

// What the file at `path` holds, or nothing when it is missing or cannot be
// read. A folder, a device or a pipe in the file's place is no settings file
// (and opening a pipe would wait for a writer).
std::optional<IniText> ReadSettingsFile(const QString& path) {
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
  return ReadIniText(data);
}

// INI text as Qt writes it: the [General] section first, then the others;
// every value as the text it was read as, or a number.
QByteArray IniFileText(const QSettings::SettingsMap& values) {
  QByteArray general = "[General]\n";
  QByteArray others;
  QString lastSection;
  for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
    const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
    const QByteArray line =
        it.key().sliced(slash + 1).toUtf8() + '=' + it.value().toString().toUtf8() + '\n';
    if (slash < 0) {
      general += line;
      continue;
    }
    const QString section = it.key().first(slash);
    if (section != lastSection) {
      others += "\n[" + section.toUtf8() + "]\n";
      lastSection = section;
    }
    others += line;
  }
  return general + others;
}

// Stores `value` as `name` in the file at `path`, keeping the file's other
// values; a damaged or unreadable file is replaced. The file is written
// whole to a new file that then takes its place.
bool WriteValue(const QString& path, QStringView name, std::int32_t value) {
  if (path.isEmpty()) {
    return false;
  }
  QSettings::SettingsMap values;
  if (const std::optional<IniText> text = ReadSettingsFile(path)) {
    values = text->values;
  }
  // Any other spelling of the same key would be read instead of this one.
  values.removeIf([name](const auto& entry) {
    return !entry.key().contains(u'/') && UnescapedKey(entry.key().toUtf8()) == name;
  });
  values.insert(name.toString(), QString::number(value));
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    return false;
  }
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(IniFileText(values)) >= 0 && file.commit();
}

// Where QSettings keeps the program's per-user file, as it would name it
// (QSettings::setPath included), found without a QSettings object on the
// file itself: that would read the file with Qt's reader and keep a cache of
// it, shared with every other such object, that the store's own writes would
// leave stale. The object asked names a file beside it that nobody opens.
QString UserSettingsPath() {
  const QSettings neighbour(QSettings::NativeFormat, QSettings::UserScope, kOrganisation,
                            QStringLiteral("Vestrel.path"));
  return QFileInfo(neighbour.fileName()).dir().filePath(kFileName);
}

// ---- The two values

struct DwordRead {
  std::int32_t value = 0;
  std::optional<SettingsError> error;
};

// A value is kept as a 32-bit word: any number from -2^31 to 2^32 - 1 reads
// as its low 32 bits, as the word it was saved from. A longer number cannot
// be such a word; a text that is no number is the wrong type, and so is
// every "@" form of Qt's but "@String(...)".
DwordRead ReadDword(const QSettings::SettingsMap& named, QStringView name) {
  const auto found = named.constFind(name.toString());
  if (found == named.constEnd()) {
    return {0, GetDataError(name)};
  }
  std::optional<QString> text = UnescapedValue(found->toString());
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

std::optional<SettingsError> LoadSettingsFile(const QString& path, TimerSettings& settings) {
  // As Qt's reader does, a damaged file reads as if it held nothing.
  const std::optional<IniText> text = ReadSettingsFile(path);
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

std::optional<SettingsError> SaveSettingsFile(const QString& path, const TimerSettings& settings) {
  if (!WriteValue(path, kComName, settings.com)) {
    return SetDataError(kComName);
  }
  if (!WriteValue(path, kAutoName, settings.autoread ? 1 : 0)) {
    return SetDataError(kAutoName);
  }
  return std::nullopt;
}

}  // namespace

std::optional<SettingsError> LoadSettings(QSettings& store, TimerSettings& settings) {
  return LoadSettingsFile(store.fileName(), settings);
}

std::optional<SettingsError> SaveSettings(QSettings& store, const TimerSettings& settings) {
  return SaveSettingsFile(store.fileName(), settings);
}

std::optional<SettingsError> LoadSettings(TimerSettings& settings) {
  return LoadSettingsFile(UserSettingsPath(), settings);
}

std::optional<SettingsError> SaveSettings(const TimerSettings& settings) {
  return SaveSettingsFile(UserSettingsPath(), settings);
}

}  // namespace timer
