#pragma once

// The settings file's format: INI text as Qt writes it, read line by line
// without Qt's INI reader, which turns "@Variant(...)" and "@ByteArray(...)"
// texts into objects while it parses (a damaged or hostile file can make it
// allocate gigabytes before a value is even looked at). A line that is no
// section and no value, an unclosed quote among them, is passed over: it
// hides no value on the lines around it.

#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringView>
#include <optional>

namespace model::ini {

// Values by their unescaped keys: "key" for the [General] section (and for
// values before any section), "section/key" for others. Each value is the
// text after its "=", still escaped and quoted as in the file; a later line
// wins, as in Qt's reader.
using IniValues = QMap<QString, QString>;

IniValues ReadIniText(QByteArrayView data);

// A key or section name as Qt escapes it: "%XX" and "%UXXXX" stand for a
// character, a backslash for "/".
QString UnescapedKey(QByteArrayView raw);

// The text a value stands for, unescaped as Qt's reader does it: double
// quotes removed, blanks after a closing quote dropped, backslash escapes
// replaced. Empty when the value is a list (a "," outside quotes).
std::optional<QString> UnescapedValue(QStringView raw);

}  // namespace model::ini
