// Texts stored in an image (its description, the WAV names of its audio
// tracks) are bytes of the code page of the system that wrote them: Shift-JIS
// (code page 932) on Japanese systems, which made most images. In memory the
// program holds UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The code point of the UTF-8 sequence at byte `i` and, in *length, its
// bytes; a byte that begins no valid sequence (cut, overlong, a surrogate)
// gives kNotUtf8 and a length of 1.
constexpr uint32_t kNotUtf8 = 0xFFFFFFFFu;
uint32_t DecodeUtf8At(const std::string& text, size_t i, size_t* length);
// 1 when the bytes are valid UTF-8 (plain ASCII included).
int IsValidUtf8(const char* bytes, size_t size);
// A stored text as UTF-8: kept when it is valid UTF-8, else read as code page
// 932; bytes that are neither are kept as they are.
std::string StoredTextToUtf8(const char* bytes, size_t size);
// The stored form of a UTF-8 text: code page 932 when every character has a
// form there, else the UTF-8 bytes unchanged (which read back the same).
std::string Utf8ToStoredText(const std::string& text);
// The longest start of `text`, cut between characters, whose stored form
// takes at most maxBytes bytes.
std::string FitStoredText(const std::string& text, size_t maxBytes);
// A text as it is shown (in a terminal or a window): C0 controls, DEL and
// the C1 controls (U+0080..U+009F) as "\xNN", so that a name or
// description from a file can neither send the terminal a command (retitle
// it, erase the line above) nor forge a line of its own. keepLineBreaks:
// "\n" stays (a message's own paragraphs).
std::string ShownText(const std::string& text, bool keepLineBreaks = false);
