#pragma once

// The settings file's format: INI text as Qt writes it, read and written
// without Qt's INI reader, which turns "@Variant(...)" and "@ByteArray(...)"
// texts into objects while it parses (a damaged or hostile file can make it
// allocate gigabytes before a value is even looked at).

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringView>
#include <optional>

namespace model::ini {

// Values by key: "key" for the [General] section, "section/key" for others.
using IniValues = QMap<QString, QString>;

struct IniText {
  // The values by their keys as written in the file, each value the text
  // after its "=", still escaped and quoted as in the file.
  IniValues values;
  // The same values by their keys unescaped, a later line winning, as Qt
  // reads them.
  IniValues named;
  // A line that is neither a section, a comment nor a value, or a section
  // name without "]": Qt's reader reports such a file as damaged.
  bool damaged = false;
};

IniText ReadIniText(QByteArrayView data);

// INI text with the [General] section first, then the others; each value
// written as the text it holds.
QByteArray IniFileText(const IniValues& values);

// A key or section name as Qt escapes it: "%XX" and "%UXXXX" stand for a
// character, a backslash for "/".
QString UnescapedKey(QByteArrayView raw);

// The text a value stands for, unescaped as Qt's reader does it: double
// quotes removed, blanks after a closing quote dropped, backslash escapes
// replaced. Empty when the value is a list (a "," outside quotes).
std::optional<QString> UnescapedValue(QStringView raw);

}  // namespace model::ini
