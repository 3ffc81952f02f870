// JSON strings (RFC 8259, section 7) for the machine-readable reports: one
// object per line, read by tools such as jq.
#pragma once

#include <string>

// The text as a JSON string, quotes included. Quotes, backslashes and
// control characters are escaped (\n, \t... or \u00XX, DEL as \u007f too);
// a byte that is not part of valid UTF-8 becomes U+FFFD, since a JSON text
// is Unicode.
std::string JsonString(const std::string& text);
