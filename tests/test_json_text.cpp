// JSON strings of the machine-readable reports: what a name can hold comes
// out as text that a JSON reader takes back unchanged.
#include "json_text.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonString, Table) {
  struct Case {
    const char* name;
    std::string text;
    // The expected text includes the surrounding quotes, which JsonString adds itself.
    std::string json;
  };
  // Bytes that are not valid UTF-8 become one U+FFFD each: the cut E3 81 gives two, the surrogate
  // half ED A0 80 three, while the 0x65 after 0x83 survives as e. Some literals are split after a
  // hex escape, which would otherwise swallow the hex digits that follow it.
  const Case cases[] = {
      {"plain", "/discs/game.vzi", "\"/discs/game.vzi\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"short escapes", "\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
      {"other control characters", std::string("\x01\x1b[31m\x1f", 7), "\"\\u0001\\u001b[31m\\u001f\""},
      {"NUL inside", std::string("a\0b", 3), "\"a\\u0000b\""},
      {"DEL", "\x7f", "\"\\u007f\""},
      {"C1 control (CSI)",
       "a\xC2\x9B"
       "31m",
       "\"a\\u009b31m\""},
      {"Japanese kept as UTF-8", "音楽.vzi", "\"音楽.vzi\""},
      {"4-byte character kept", "\xF0\x9F\x8E\xB5", "\"\xF0\x9F\x8E\xB5\""},
      {"Shift-JIS bytes: U+FFFD each", "\x83\x65.vzi",
       "\"\xEF\xBF\xBD"
       "e.vzi\""},
      {"cut sequence at the end", "a\xE3\x81", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"overlong slash", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"surrogate half", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"slash not escaped", "a/b", "\"a/b\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.name;
}

TEST(JsonObject, MembersInOrderOnOneLine) {
  JsonObject track;
  track.Add("number", 1).Add("sha1", "ab");
  JsonObject o;
  // 5000000000 does not fit in 32 bits, so narrowing it would show here; the newline must come out
  // escaped for the object to stay on one line.
  o.Add("path", "a\nb")
      .Add("sectors", int64_t(5000000000))
      .AddNull("game")
      .Add("tracks", std::vector<JsonObject>{track, track});
  EXPECT_EQ(o.Text(),
            "{\"path\":\"a\\nb\",\"sectors\":5000000000,\"game\":null,"
            "\"tracks\":[{\"number\":1,\"sha1\":\"ab\"},{\"number\":1,\"sha1\":\"ab\"}]}");
  // An empty list still yields its member, as [] and not null.
  EXPECT_EQ(JsonObject().Add("tracks", std::vector<JsonObject>{}).Text(), "{\"tracks\":[]}");
}

}  // namespace
