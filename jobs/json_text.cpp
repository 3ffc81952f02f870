// JSON strings (see json_text.h).
#include "json_text.h"

#include <cstdint>
#include <cstdio>

#include "text_encoding.h"

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    uint8_t b = uint8_t(text[i]);
    if (b >= 0x80) {
      size_t n;
      out += DecodeUtf8At(text, i, &n) == kNotUtf8 ? "\xEF\xBF\xBD" : text.substr(i, n);  // U+FFFD for a stray byte
      i += n;
      continue;
    }
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (b < 0x20 || b == 0x7F) {
          char escaped[8];
          snprintf(escaped, sizeof escaped, "\\u%04x", b);
          out += escaped;
        } else {
          out += char(b);
        }
    }
    i++;
  }
  return out + "\"";
}
