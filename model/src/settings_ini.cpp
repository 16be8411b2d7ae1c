#include "settings_ini.h"

#include <vector>

// Read as Qt's own INI reader unescapes a file, so that the values either
// wrote read the same in both, but without ever turning a value into an
// object: every value stays the text it is in the file.

namespace model::ini {
namespace {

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

// The lines of an INI text, one a line break: a ";" outside double quotes
// starts a comment that runs to the end of the line, and a backslash keeps
// the character after it unless that is a line break. Qt's reader would let
// a quote or a backslash carry a line on into the next, so that one stray
// character could swallow the lines that hold the values.
std::vector<IniLine> SplitIniLines(QByteArrayView data) {
  std::vector<IniLine> lines;
  const qsizetype size = data.size();
  qsizetype i = 0;
  while (i < size) {
    while (i < size && IsIniSpace(data[i])) {
      ++i;
    }
    const qsizetype start = i;
    IniLine line;
    bool quoted = false;
    qsizetype end = -1;  // where a comment cuts the line
    for (; i < size && !IsLineBreak(data[i]); ++i) {
      const char ch = data[i];
      if (end >= 0) {
        continue;
      }
      if (ch == '\\') {
        if (i + 1 < size && !IsLineBreak(data[i + 1])) {
          ++i;
        }
      } else if (ch == '"') {
        quoted = !quoted;
      } else if (!quoted && ch == ';') {
        end = i;
      } else if (!quoted && ch == '=' && line.equals < 0) {
        line.equals = i - start;
      }
    }
    line.text = data.sliced(start, (end >= 0 ? end : i) - start);
    if (!line.text.isEmpty()) {
      lines.push_back(line);
    }
  }
  return lines;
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

}  // namespace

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

IniValues ReadIniText(QByteArrayView data) {
  if (data.startsWith("\xEF\xBB\xBF")) {
    data = data.sliced(3);
  }
  IniValues values;
  QString section;  // empty for [General], else "name/", unescaped
  for (const IniLine& line : SplitIniLines(data)) {
    if (line.text.startsWith('[')) {
      const qsizetype close = line.text.indexOf(']');
      if (close < 0) {
        continue;  // no section at all; the one before goes on
      }
      const QByteArrayView name = line.text.first(close).sliced(1).trimmed();
      const bool general = name.compare("general", Qt::CaseInsensitive) == 0;
      section = general ? QString() : UnescapedKey(name) + u'/';
      continue;
    }
    if (line.equals < 0) {
      continue;
    }
    const QByteArrayView key = line.text.first(line.equals).trimmed();
    values.insert(section + UnescapedKey(key),
                  QString::fromUtf8(line.text.sliced(line.equals + 1).trimmed()));
  }
  return values;
}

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

}  // namespace model::ini
