// The windows' fonts: the family names of the original design, 12 pixels
// high; fontconfig substitutes what is not installed.
#pragma once

#include <QFont>

#include "message_box.h"

inline QFont UiFont(const char* family) {
  // The terminal front end never draws a window; looking up the design's
  // families there would only load large font files (a CJK face is tens of
  // megabytes) at every start of a command-line run.
  QFont f = TerminalFrontEnd() ? QFont() : QFont(QString::fromUtf8(family));
  f.setPixelSize(12);
  return f;
}

constexpr const char* kJapaneseFont = "ＭＳ Ｐゴシック";
constexpr const char* kEnglishFont = "Arial";
