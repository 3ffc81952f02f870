// Stored texts and UTF-8 (see text_encoding.h), converted with iconv.
#include "text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace {

// Converts all of `in`; false when a byte sequence has no form in `to`.
bool Convert(const char* from, const char* to, const char* bytes, size_t size, std::string* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) return false;
  // Four bytes for each input byte cover the worst growth here: a one-byte half-width katakana of
  // CP932 takes three in UTF-8. The extra 4 keep the buffer non-empty for a size of 0.
  std::vector<char> buffer(size * 4 + 4);
  char* inPtr = const_cast<char*>(bytes);
  char* outPtr = buffer.data();
  size_t inLeft = size, outLeft = buffer.size();
  bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && inLeft == 0;
  iconv_close(cd);
  if (ok) out->assign(buffer.data(), size_t(outPtr - buffer.data()));
  return ok;
}

}  // namespace

// `i` may be at most s.size(); there the terminating NUL gives code point 0 with length 1, so a
// loop must test the bound itself.
uint32_t DecodeUtf8At(const std::string& s, size_t i, size_t* length) {
  const auto byte = [&](size_t k) { return uint8_t(s[k]); };
  uint8_t b = byte(i);
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  *length = 1;
  if (n == 1) return b;
  if (n == 0 || i + n > s.size()) return kNotUtf8;
  // The mask keeps the payload bits of the first byte, and each further byte adds six: E3 81 82
  // gives 3, then 0xC1, then 0x3042.
  uint32_t c = b & (0x7F >> n);
  for (size_t k = 1; k < n; k++) {
    if ((byte(i + k) & 0xC0) != 0x80) return kNotUtf8;
    c = c << 6 | (byte(i + k) & 0x3F);
  }
  static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kNotUtf8;
  *length = n;
  return c;
}

int IsValidUtf8(const char* bytes, size_t size) {
  std::string ignored;
  return Convert("UTF-8", "UTF-8", bytes, size, &ignored);
}

std::string StoredTextToUtf8(const char* bytes, size_t size) {
  std::string text;
  // UTF-8 has to be tried first, since many UTF-8 byte runs also pass as CP932 and would come out
  // as other characters.
  if (IsValidUtf8(bytes, size)) return std::string(bytes, size);
  if (Convert("CP932", "UTF-8", bytes, size, &text)) return text;
  return std::string(bytes, size);
}

std::string Utf8ToStoredText(const std::string& text) {
  std::string stored;
  if (Convert("UTF-8", "CP932", text.data(), text.size(), &stored)) return stored;
  return text;
}

std::string FitStoredText(const std::string& text, size_t maxBytes) {
  std::string fitted = text;
  // Each pass drops one character and converts again, because the encoding can change on the way:
  // two kana and an emoji are stored as 10 UTF-8 bytes, but without the emoji as 4 bytes of CP932.
  while (!fitted.empty() && Utf8ToStoredText(fitted).size() > maxBytes) {
    size_t cut = fitted.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(fitted[cut]) & 0xC0) == 0x80) cut--;
    fitted.resize(cut);
  }
  return fitted;
}

std::string ShownText(const std::string& text, bool keepLineBreaks) {
  std::string shown;
  shown.reserve(text.size());
  auto escape = [&shown](unsigned char c) {
    static const char kHex[] = "0123456789abcdef";
    shown += "\\x";
    shown += kHex[c >> 4];
    shown += kHex[c & 15];
  };
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    // The second byte of such a pair equals the code point, so C2 9B is shown as \x9b and both
    // bytes are used up.
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {  // a C1 control in UTF-8
      escape(next);
      i++;
    } else if ((c < 0x20 && !(keepLineBreaks && c == '\n')) || c == 0x7F) {
      escape(c);
    } else {
      shown += char(c);
    }
  }
  return shown;
}
