// The message catalogue and the job's one message call: every text in
// Japanese and English with its title, icon and buttons, told through the
// host, and the arguments put in place by their conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "job.h"
#include "quiet_job.h"
#include "scripted_host.h"

namespace {

// Checks the texts the program shows, from the job's call down to the request that reaches the
// host. A table pairs calls on a Job with the text, title, icon and buttons expected in Japanese
// and English, and each is run once per language against a ScriptedHost that records what it was
// told. FormatCatalogueText is then tested by itself, and loops over the catalogue compare the two
// languages of an entry. Conversions reduces a text to the kinds of its arguments, so that texts
// with different wording can be compared.
struct Expected {
  std::function<void(Job&)> call;
  const char* japanese;
  const char* english;
  // The icon is kept per language because the two can differ: NoDataTrack is shown as information
  // in Japanese and as an error in English.
  MsgIcon jaIcon, enIcon;
  const char* jaTitle;
  const char* enTitle;
  // One field serves both languages: the choice offered, and so the answers that can come back,
  // must not depend on the language.
  MsgButtons buttons;
};

// A row holds its call as a function, so the same call can be repeated on a new job for the other
// language. Rows pass their arguments in one order, and the job picks the text, fills it in and
// hands one request to the host.
TEST(MessageCatalogue, EveryMessageInBothLanguages) {
  // Short names keep the expected icons and buttons of a row together at its end.
  const MsgIcon E = MsgIcon::Error, I = MsgIcon::Information, W = MsgIcon::Warning, Q = MsgIcon::Question;
  const MsgButtons OK = MsgButtons::Ok, OC = MsgButtons::OkCancel;
  // The lambdas marked [&] hold a reference to p, so it must live as long as the table.
  const std::string p = "/d/g.vzi";
  // Texts are compared in full, so a change of wording, spelling or line breaks in the catalogue
  // has to be made here too. Track numbers are padded to two digits: 7 is shown as 07, and 12
  // stays 12. The rename rows give an errno value: EEXIST, ENOENT and EXDEV have texts of their
  // own, while EACCES stands for the rest and gets the unknown error. Their Japanese text names
  // the source first and the English one the target, from the same call with /a and /b.
  const Expected table[] = {
      {[&](Job& f) { f.Tell(MessageId::CannotOpen, p); },
       "/d/g.vzi を開けません\n次の点を確認してください\n\n1. ファイルが存在しているか\n2. "
       "アクセス権があるか\n3. 他のプログラムから排他制御されていないか",
       "Can't open /d/g.vzi\nCheck following points\n\n1. dose a file exist?\n2. have read permission?\n3. "
       "other programs lock",
       E, E, "失敗", "ERROR", OK},
      {[&](Job& f) { f.Tell(MessageId::CannotCreate, p); },
       "/d/g.vzi を開けません\n次の点を確認してください\n\n1. フォルダが存在しているか\n2. "
       "書きこみ可能なフォルダか\n3. 他のプログラムから排他制御されていないか\n4. "
       "既に書きこみ不能でファイルが存在していないか",
       "Can't create /d/g.vzi\nCheck following points\n\n1. dose a folder exist?\n2. have write "
       "permission?\n3. other porgrams lock",
       E, E, "失敗", "ERROR", OK},
      {[&](Job& f) { f.Tell(MessageId::WriteFailed, p); }, "/d/g.vzi への書きこみに失敗しました",
       "Failed in writing to /d/g.vzi", E, E, "失敗", "ERROR", OK},
      {[&](Job& f) { f.Tell(MessageId::CannotOpenMp3, p); },
       "/d/g.vzi を開けません\n次の点を確認してください\n\n1. ファイルが存在しているか\n2. "
       "アクセス権があるか\n3. 他のプログラムから排他制御されていないか\n4. 正しい MP3 ファイルか",
       "Can't open /d/g.vzi\nCheck following points\n\n1. dose a file exist?\n2. have read permission?\n3. "
       "other programs lock\n4. dosen't a MP3 break?",
       E, E, "失敗", "ERROR", OK},
      {[&](Job& f) { f.Tell(MessageId::CannotOpenCue, p); },
       "/d/g.vzi を開けません\n次の点を確認してください\n\n1. ファイルが存在しているか\n2. "
       "イメージファイルが存在しているか\n3. イメージファイルは BINARY 形式か",
       "Can't open /d/g.vzi\nCheck following points\n\n1. dose a file exist?\n2. dose a image exist?\n3. is "
       "image format BINARY ?",
       E, E, "失敗", "ERROR", OK},
      {[&](Job& f) { f.Tell(MessageId::CannotOpenImage, p); },
       "/d/g.vzi を開けません\n次の点を確認してください\n\n1. ファイルが存在しているか\n2. VZI "
       "ファイルが壊れていないか",
       "Can't open /d/g.vzi\nCheck following points\n\n1. dose a file exist?\n2. dosen't a VZI break", E, E,
       "失敗", "ERROR", OK},
      {[&](Job& f) { f.Tell(MessageId::CannotCreateTemp, p); },
       "一時ファイル\n\n /d/g.vzi を作成できませんでした", "Can't create temporaly file /d/g.vzi", E, E,
       "失敗", "ERROR", OK},
      {[&](Job& f) { f.Tell(MessageId::CannotOpenCcd, p); },
       "/d/g.vzi を開けません\n次の点を確認してください\n\n1. ファイルが存在しているか\n2. "
       "イメージファイルが存在しているか\n3. [CloneCD] の Version は 2 になっているか\n4. イメージが "
       "Scramble されていないか",
       "Can't open /d/g.vzi\nCheck following points\n\n1. dose a file exist?\n2. dose a image file "
       "exist?\n3. is Version of [CloneCD] 2?\n4. isn't a image scrambled?",
       E, E, "失敗", "ERROR", OK},
      {[&](Job& f) { f.Tell(MessageId::CannotOpenCdi, p); },
       "/d/g.vzi を開けません\n次の点を確認してください\n\n1. ファイルが存在しているか\n2. CDI "
       "ファイルを作成した Disc Juggler のバージョン\n　 以下のバージョン以外は変換できません（多分）\n\n　 "
       "V1.01.199, V1.05.340, V1.05.395, V2.00.409,\n　 V3.00.730\n\n3. "
       "バージョンアップ毎にファイル形式を変更するなどという\n　 "
       "腐った方針を採用しているソフトなど見捨てるべきです\n4. "
       "そんなソフトを利用している所とは縁を切りましょう",
       "Can't open /d/g.vzi\nCheck following points\n\n1. dose a file exist?\n2. version of DiscJugger what "
       "create CDI\n   converting enable versions are following only\n\n    V1.01.199, V1.05.340, V1.05.395, "
       "V2.00.409",
       E, E, "失敗", "ERROR", OK},
      {[&](Job& f) { f.Tell(MessageId::CannotOpenNrg, p); }, "/d/g.vzi を開けません", "Can't open /d/g.vzi",
       E, E, "失敗", "ERROR", OK},
      {[&](Job& f) { f.Tell(MessageId::UnknownDiscVersion, p, "NER6"); },
       "/d/g.vzi を開けません\n\nこのファイルの版 (NER6) は読めません",
       "Can't open /d/g.vzi\n\nfiles of this version (NER6) can't be read", E, E, "失敗", "ERROR", OK},
      {[&](Job& f) { f.Tell(MessageId::TooManyDiscTracks, p, 71); },
       "/d/g.vzi には 71 トラックあります\n\nVZI イメージは 70 トラックまでです",
       "/d/g.vzi has 71 tracks\n\na VZI image holds at most 70 tracks", E, E, "失敗", "ERROR", OK},
      {[&](Job& f) { f.Tell(MessageId::NoDataTrack, p); }, "/d/g.vzi にデータトラックはありません",
       "/d/g.vzi has no data track", I, E, "報告", "REPORT", OK},
      {[&](Job& f) { f.Tell(MessageId::RawTrack, p, 7, 2336); },
       "/d/g.vzi のトラック 07 は RAW (MODE2 XA) フォーマットです\n現在ブロックサイズは 2336 "
       "に設定されています\n\n変換を続行しますか？",
       "/d/g.vzi - track 07 is RAW (MODE2 XA) format\nnow, block size is set to 2336\n\ncontinue a "
       "convesion?",
       W, W, "警告", "WARNING", OC},
      {[&](Job& f) { f.Tell(MessageId::UnknownTrack, p, 12); },
       "/d/g.vzi のトラック 12 は不明なトラックです\n変換しません",
       "/d/g.vzi - track 12 is unknown format\nskip this track", E, E, "失敗", "ERROR", OK},
      {[&](Job& f) { f.Tell(MessageId::AudioTrack, p, 2); },
       "/d/g.vzi のトラック 02 は Audio トラックです\n変換しません",
       "/d/g.vzi - track 02 is audio track\nskip this track", E, E, "失敗", "ERROR", OK},
      {[&](Job& f) { f.Tell(MessageId::UnknownCompression, p, 1); },
       "/d/g.vzi のトラック 01 は不明な圧縮形式です\n変換しません",
       "/d/g.vzi - track 01 is unknown compression format\ncan't convert", E, E, "失敗", "ERROR", OK},
      {[&](Job& f) { f.Tell(MessageId::TrackSeekFailed, p, 3); },
       "/d/g.vzi のトラック 03 イメージ先頭への移動に失敗しました",
       "Failed in the movement to the head of image\n\n  /d/g.vzi - track 03", E, E, "失敗", "ERROR", OK},
      {[&](Job& f) { f.Tell(MessageId::CannotAddIso, p); },
       "/d/g.vzi をトラックリストに追加できませんでした次の点を確認してください\n\n1. "
       "ファイルが存在しているか\n2. ファイルサイズは 2048/2336/2352 のどれかで割り切れるか",
       "Failed in the addition to track list of /d/g.vzi\nCheck following points\n1. dose a file exist?\n2. "
       "is file size satisfied either one of 2048/2336/2352?",
       E, E, "失敗", "ERROR", OK},
      {[&](Job& f) { f.Tell(MessageId::CannotAddWav, p); },
       "/d/g.vzi をトラックリストに追加できませんでした次の点を確認してください\n\n1. "
       "ファイルが存在しているか\n2. 正しい WAV ファイルか\n3. 既に 70 トラック登録されていないか",
       "Failed in the addition to track list of /d/g.vzi\nCheck following points\n1. dose a file exist?\n2. "
       "dosen't a WAV break?\n3. dosen't exceed 70 tracks?",
       E, E, "失敗", "ERROR", OK},
      {[&](Job& f) { f.Tell(MessageId::CannotAddMp3, p); },
       "/d/g.vzi をトラックリストに追加できませんでした\n次の点を確認してください\n\n1. "
       "ファイルが存在しているか\n2. 正しい MP3 ファイルか\n3. 既に 70 トラック登録されていないか",
       "Failed in the addition to track list of /d/g.vzi\nCheck following points\n1. dose a file exist?\n2. "
       "dosen't a MP3 break?\n3. dosen't exceed 70 tracks?",
       E, E, "失敗", "ERROR", OK},
      {[](Job& f) { f.ShowRenameFailed(EEXIST, "/a", "/b"); },
       "/a から /b へのリネームに失敗しました\nファイルは既に存在しています",
       "Failed in rename to /b from /a\n/b already exists", E, E, "失敗", "ERROR", OK},
      {[](Job& f) { f.ShowRenameFailed(ENOENT, "/a", "/b"); },
       "/a から /b へのリネームに失敗しました\n変換元ファイルが存在しません",
       "Failed in rename to /b from /a\n/a dosen't exist", E, E, "失敗", "ERROR", OK},
      {[](Job& f) { f.ShowRenameFailed(EXDEV, "/a", "/b"); },
       "/a から /b へのリネームに失敗しました\nデバイスが違います",
       "Failed in rename to /b from /a\ndifferent device", E, E, "失敗", "ERROR", OK},
      {[](Job& f) { f.ShowRenameFailed(EACCES, "/a", "/b"); },
       "/a から /b へのリネームに失敗しました\n不明なエラーです",
       "Failed in rename to /b from /a\nunknown error", E, E, "失敗", "ERROR", OK},
      {[](Job& f) { f.Tell(MessageId::NoOverwriteMultipleData); },
       "複数の ISO ファイルからは上書きモード変換できません\n\n通常の変換を行います",
       "Overwrite conversion is disabled at multiple DATA track\n\nnormal conversion will be executed", I, I,
       "報告", "REPORT", OK},
      {[](Job& f) { f.Tell(MessageId::NoOverwriteAudioCd); },
       "音楽 CD は上書きモード変換できません\n\n通常の変換を行います",
       "Overwrite conversion is disabled at AUDIO CD\n\nnormal conversion will be executed", I, I, "報告",
       "REPORT", OK},
      {[](Job& f) { f.Tell(MessageId::NoOverwriteCdExtra); },
       "データトラックが先頭で無ければ上書きモード変換できません\n\n通常の変換を行います",
       "Overwrite conversion is disabled at CD-Extra\n\nnormal conversion will be executed", I, I, "報告",
       "REPORT", OK},
      {[](Job& f) { f.Tell(MessageId::NoOverwrite2336); },
       "2336 イメージからは上書きモード変換できません\n\n通常の変換を行います",
       "Overwrite conversion is disabled at 2336/block image\n\nnormal conversion will be executed", I, I,
       "報告", "REPORT", OK},
      {[](Job& f) { f.Tell(MessageId::NoOverwriteOtherDrive); },
       "異なるドライブへは上書きモード変換できません\n\n通常の変換を行います",
       "Overwrite conversion is disabled for different drive\n\nnormal conversion will be executed", I, I,
       "報告", "REPORT", OK},
      {[&](Job& f) { f.Tell(MessageId::Overwrite, p); }, "/d/g.vzi は既に存在します\n\n上書きしますか？",
       "/d/g.vzi already exist\n\nOverwrite?", Q, Q, "問い合わせ", "QUERY", OC},
  };
  for (const Expected& e : table) {
    for (int japanese : {1, 0}) {
      // A new host for each language starts with an empty list, so the count below belongs to this
      // one call.
      ScriptedHost host;
      // Set before the job is built, so the language is in place whenever the job asks for it.
      host.japanese = japanese;
      QuietJob job(&host);
      e.call(job);
      // ASSERT, because told[0] below needs an entry. A message told twice, or not at all, fails
      // here.
      ASSERT_EQ(host.told.size(), 1u);
      const MessageRequest& r = host.told[0];
      EXPECT_EQ(r.text, japanese ? e.japanese : e.english);
      // The streamed English text names the row that failed; title, icon and buttons alone are
      // shared by many rows.
      EXPECT_EQ(r.title, japanese ? e.jaTitle : e.enTitle) << e.english;
      EXPECT_EQ(r.icon, japanese ? e.jaIcon : e.enIcon) << e.english;
      EXPECT_EQ(r.buttons, e.buttons) << e.english;
    }
  }
}

}  // namespace

namespace {

// Each argument lands in its conversion whatever the width of the integer
// given; a missing one shows as nothing instead of reading past the list.
TEST(MessageCatalogue, TextArgumentsByConversion) {
  // The cases mix widths on purpose: an int 3 goes into %lld and a size_t 5 into %d, and 2^40 must
  // come out whole as 1099511627776. Field widths count characters, so -12 in %8lld gets five
  // spaces before it and ab in %-6s four after it. A string given to %d is shown as it is, a
  // missing argument becomes empty text, and %2$s takes the second argument although it stands
  // first in the format.
  struct Case {
    const char* format;
    std::vector<TextValue> args;
    const char* expected;
  } cases[] = {
      {"%s - track %.2d", {"/d/g.vzi", int64_t(7)}, "/d/g.vzi - track 07"},
      {"block %lld of %d", {3, size_t(5)}, "block 3 of 5"},
      {"%lld", {int64_t(1) << 40}, "1099511627776"},
      {"[%-6s] [%8lld]", {"ab", -12}, "[ab    ] [     -12]"},
      {"100%% of %s", {"x"}, "100% of x"},
      {"%s and %s", {"one"}, "one and "},
      {"%d", {"text"}, "text"},
      {"no arguments", {}, "no arguments"},
      {"%2$s: %1$d files", {3, "dir"}, "dir: 3 files"},
  };
  // The format is printed on failure, since it tells the cases apart.
  for (const Case& c : cases) EXPECT_EQ(FormatCatalogueText(c.format, c.args), c.expected) << c.format;
}

// The conversions of a text by argument: 's' for a string, 'n' for a
// number ("%2$s" names its argument's place).
std::string Conversions(const char* text) {
  // One character for each argument place, blank until a conversion names it. "%s - track %.2d"
  // gives "sn", and "%2$s: %1$d files" gives "ns", the same as "%d files in %s", so word order may
  // differ between languages while the arguments agree. Sixteen places are the most it can record.
  std::string kinds(16, ' ');
  size_t next = 0, count = 0;
  for (const char* p = text; *p; p++) {
    if (*p != '%') continue;
    // "%%" prints a percent sign and takes no argument. Both characters are skipped, or the second
    // would be read as the start of a conversion.
    if (p[1] == '%') {
      p++;
      continue;
    }
    // Without a number of its own, a conversion takes the next argument in turn.
    size_t index = next++;
    const char* q = p + 1;
    while (*q >= '0' && *q <= '9') q++;
    // Digits count as a place only when a $ follows them; in "%8lld" they are a width. Places
    // start at 1 in the text and at 0 here, so "%2$s" gives index 1. "%0$s" would wrap to a huge
    // index and be stopped by the range check below.
    if (*q == '$' && q > p + 1) index = size_t(std::atoi(p + 1)) - 1;
    while (*p && !std::strchr("dis", *p)) p++;
    // Flags, width, precision and length letters have been passed over by now, up to the first d,
    // i or s. A text whose conversions end in other letters would be misread, so the catalogue has
    // to keep to these three.
    if (!*p || index >= kinds.size()) break;
    kinds[index] = *p == 's' ? 's' : 'n';
    // The highest place seen sets the length, so a place that is skipped stays in the result as a
    // blank: "%2$s" alone gives " s", which differs from "s".
    count = std::max(count, index + 1);
  }
  return kinds.substr(0, count);
}

// Both languages of a message take the same arguments in the same order,
// so one call fills either (the rename messages order theirs themselves).
TEST(MessageCatalogue, BothLanguagesTakeTheSameArguments) {
  // Count closes the enumeration, so the loop covers the values from 0 up to it, and a new message
  // placed before it is checked without a change here.
  for (int i = 0; i < int(MessageId::Count); i++) {
    const CatalogueEntry& e = CatalogueEntryOf(MessageId(i));
    // The entry found for an id must carry that same id, so an entry out of order in the catalogue
    // is noticed here instead of showing the wrong text.
    EXPECT_EQ(int(e.id), i);
    // The test is by range, so the rename messages must stay next to each other in the
    // enumeration, from RenameTargetExists to RenameOther. Another message put between them would
    // go unchecked.
    if (e.id >= MessageId::RenameTargetExists && e.id <= MessageId::RenameOther) continue;
    EXPECT_EQ(Conversions(e.japanese), Conversions(e.english)) << e.english;
  }
}

// No English text carries a Japanese line (kana and kanji are U+3000 to
// U+9FFF: lead bytes E3 to E9 in UTF-8).
TEST(MessageCatalogue, EnglishTextsAreEnglish) {
  for (int i = 0; i < int(MessageId::Count); i++) {
    const std::string english = CatalogueEntryOf(MessageId(i)).english;
    EXPECT_TRUE(std::none_of(english.begin(), english.end(), [](char c) {
      // The casts matter where char is signed: the byte 0xE3 would be -29, no byte would reach the
      // lower bound, and the test would pass for a Japanese text. The kana を, for example, is E3
      // 82 92 and is caught by its first byte.
      return (unsigned char)c >= 0xE3 && (unsigned char)c <= 0xE9;
    })) << english;
  }
}

}  // namespace
