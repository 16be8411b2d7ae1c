#pragma once

#include <QFont>

// The font of the program's windows: "MS Sans Serif" at 11 pixels. Where that
// face is missing, Liberation Sans stands in: at this size its texts come
// within two pixels of that face's widths, so the captions keep the room
// the controls were laid out with; a wider sans-serif cuts some of them.
inline QFont ProgramFont() {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}
