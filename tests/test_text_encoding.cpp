// Texts stored in images: code page 932 (Shift-JIS) from Japanese systems,
// UTF-8 in memory.
#include "text_encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "disc_image.h"
#include "display_width.h"
#include "image_builder.h"
#include "path_utils.h"
#include "test_files.h"

namespace {

// Checks how text moves between the bytes stored in an image, UTF-8 in memory and what is
// displayed. The same word in both encodings, six bytes stored and nine in UTF-8, runs through the
// first tests: converted alone, cut to a field size, then carried through an image that is opened
// and rebuilt. The tables after that cover the escaping of control characters and the counting and
// padding of display columns.
const std::string kGameSjis = "\x83\x51\x81\x5B\x83\x80";  // ゲーム
const std::string kGameUtf8 = "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0";

TEST(TextEncoding, StoredTexts) {
  struct {
    std::string stored, utf8;
  } cases[] = {
      {"GAME_01", "GAME_01"},
      {kGameSjis, kGameUtf8},
      {kGameUtf8, kGameUtf8},                    // written by a UTF-8 system: kept
      {"\xB1\xB2", "\xEF\xBD\xB1\xEF\xBD\xB2"},  // half-width katakana: one byte stored, three in UTF-8
      {"\xFF\xFE", "\xFF\xFE"},                  // neither: kept as it is
  };
  for (const auto& c : cases) EXPECT_EQ(StoredTextToUtf8(c.stored.data(), c.stored.size()), c.utf8) << c.utf8;
  // The way back yields the Shift-JIS bytes. A text that was stored as UTF-8 is therefore not told
  // apart once it is in memory: both forms of this word would be written as Shift-JIS.
  EXPECT_EQ(Utf8ToStoredText(kGameUtf8), kGameSjis);
  EXPECT_EQ(Utf8ToStoredText("caf\xC3\xA9"), "caf\xC3\xA9") << "no form in code page 932: UTF-8 stays";
}

TEST(TextEncoding, FitCutsBetweenCharacters) {
  std::string many;
  for (int i = 0; i < 100; i++) many += kGameUtf8;  // 300 characters, 600 bytes stored
  // The limit counts stored bytes while the result is UTF-8. 127 / 2 gives 63 characters in 126
  // bytes, the last byte stays unused, and the result has 63 * 3 = 189 bytes.
  std::string fitted = FitStoredText(many, 127);
  EXPECT_EQ(fitted.size(), 63u * 3) << "63 characters of two stored bytes each";
  EXPECT_EQ(IsValidUtf8(fitted.data(), fitted.size()), 1);
  EXPECT_EQ(FitStoredText("short", 127), "short");
}

// An image made on a Japanese system: its description and WAV names read as
// UTF-8, and written back as they were stored.
TEST(TextEncoding, ImageRoundTrip) {
  TempDir dir;
  Bytes image = MultiTrackImage({{0x01, 0x000200, 0, 300, 2, 0, kGameSjis + ".wav"}});
  // The description starts at byte 12 of the image. It is overwritten with raw Shift-JIS bytes, so
  // opening the image has to do the conversion.
  memcpy(image.data() + 12, kGameSjis.data(), kGameSjis.size());
  std::string path = dir.File("j.vzi");
  WriteFileBytes(path, image);
  auto im = std::make_unique<DiscImage>();
  ASSERT_EQ(OpenImage(path.c_str(), im.get()), 1);
  EXPECT_EQ(std::string(im->description), kGameUtf8);
  ASSERT_EQ(im->trackCount, 1);
  EXPECT_EQ(std::string(FileNamePart(im->tracks[0].sourcePath.c_str())), kGameUtf8 + ".wav");

  // Both are built while the image is still open, since they take their contents from it, and are
  // examined after CloseImage, so they must not depend on the image's memory.
  auto header = BuildHeader(im.get());
  auto directory = BuildDirectory(im.get());
  CloseImage(im.get());
  ASSERT_TRUE(header && directory);
  EXPECT_EQ(std::string(header->description, kGameSjis.size()), kGameSjis);
  EXPECT_EQ(std::string(directory->records[0].name), kGameSjis + ".wav");
}

}  // namespace

// Controls are shown as escapes, everything else as it is.
TEST(TextEncoding, ShownTextEscapesControls) {
  // Control bytes become \x and two hex digits. keepLineBreaks spares the line feed only; a
  // carriage return is still escaped. A control in two-byte UTF-8 is shown by its code point, so
  // C2 9B gives \x9b, while C2 A0 is printable and stays. The nul case passes its length, 7,
  // because the text would otherwise end at the zero byte.
  struct Case {
    std::string text;
    bool keepLineBreaks;
    std::string shown;
  } cases[] = {
      {"plain \xe6\x97\xa5\xe6\x9c\xac D:\\rips", false, "plain \xe6\x97\xa5\xe6\x9c\xac D:\\rips"},
      {"\x1b]0;owned\x07title", false, "\\x1b]0;owned\\x07title"},
      {"a\x1b[1A\x1b[2Kb", false, "a\\x1b[1A\\x1b[2Kb"},
      {"line\nforged\r\t\x7f", false, "line\\x0aforged\\x0d\\x09\\x7f"},
      {"para\n\nnext\r", true, "para\n\nnext\\x0d"},
      {"csi \xc2\x9b"
       "2J, nbsp \xc2\xa0",
       false, "csi \\x9b2J, nbsp \xc2\xa0"},
      {std::string("nul\0end", 7), false, "nul\\x00end"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownText(c.text, c.keepLineBreaks), c.shown) << c.shown;
}

// ---------------------------------------------------------------- display width

TEST(DisplayWidth, Table) {
  struct Case {
    const char* name;
    std::string text;
    int columns;
  };
  // Columns follow the character, not its bytes: six wide characters give 12 columns. Bytes that
  // do not form valid UTF-8 count one each, so the cut sequence gives 2 and the three-byte
  // surrogate 3. Some literals are split because a hex escape would otherwise swallow a following
  // letter such as b.
  const Case cases[] = {
      {"empty", "", 0},
      {"ASCII", "track 01", 8},
      {"hiragana and kanji: two columns each", "音楽トラック", 12},
      {"half-width katakana: one column", "\xEF\xBD\xB6\xEF\xBE\x85", 2},  // ｶﾅ
      {"full-width letters and the ideographic space", "ＡＢ\xE3\x80\x80", 6},
      {"Hangul syllables", "한국", 4},
      {"combining mark: none", "e\xCC\x81", 1},  // e + U+0301
      {"zero-width space: none",
       "a\xE2\x80\x8B"
       "b",
       2},
      {"ambiguous (Greek) counts narrow", "αβ", 2},
      {"CJK extension B (4 bytes)", "\xF0\xA0\x80\x8B", 2},  // U+2000B
      {"emoji", "\xF0\x9F\x8E\xB5", 2},                      // U+1F3B5
      {"Latin-1 accented", "café", 4},
      {"invalid bytes: one column each",
       "\xFF\xFE"
       "a",
       3},
      {"cut sequence", "\xE3\x81", 2},
      {"overlong form", "\xC0\xAF", 2},
      {"surrogate half", "\xED\xA0\x80", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.columns) << c.name;
}

// Padding is measured in columns: 音楽 takes six bytes but four columns, so a width of 8 adds four
// blanks. The third argument puts the blanks in front, 6 - 4 = 2 of them.
TEST(DisplayWidth, Padding) {
  EXPECT_EQ(PadToWidth("MODE1", 8), "MODE1   ");
  EXPECT_EQ(PadToWidth("音楽", 8), "音楽    ") << "4 columns of text, 4 blanks";
  EXPECT_EQ(PadToWidth("音楽", 6, true), "  音楽");
  EXPECT_EQ(PadToWidth("長い名前です", 4), "長い名前です") << "never cut";
}
