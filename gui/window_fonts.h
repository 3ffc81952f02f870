// The windows' fonts: the family names of the original design, 12 pixels
// high; fontconfig substitutes what is not installed.
#pragma once

#include <QFont>

// Windows exist only in the graphical front end: a terminal run never loads
// Qt, so it never looks up these families (a CJK face is tens of megabytes).
inline QFont UiFont(const char* family) {
  QFont f(QString::fromUtf8(family));
  f.setPixelSize(12);
  return f;
}

constexpr const char* kJapaneseFont = "ＭＳ Ｐゴシック";
constexpr const char* kEnglishFont = "Arial";
