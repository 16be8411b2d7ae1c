#pragma once

#include <QFont>

// The font of the program's windows: "MS Sans Serif" at 11 pixels, or the
// platform's sans-serif where that font is missing.
inline QFont ProgramFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}
