// Columns a text takes on a terminal or in a fixed-pitch table: East Asian
// Wide and Fullwidth characters (Unicode UAX #11, categories W and F) take
// two, combining marks and zero-width characters none, the rest one.
// Ambiguous characters count as narrow, as terminals show them by default.
#pragma once

#include <string>

// The columns of a UTF-8 text; a byte that is not part of valid UTF-8
// counts as one column.
int DisplayWidth(const std::string& utf8);
// The text followed (left-aligned) or preceded (right-aligned) by blanks up
// to `columns`; a text already as wide or wider is returned as it is.
std::string PadToWidth(const std::string& utf8, int columns, bool rightAligned = false);
