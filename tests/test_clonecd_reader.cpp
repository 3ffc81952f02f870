// The CloneCD control file reader: one and two sessions, mixed discs, names without
// regard to case, version 3, values, and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "disc_layout.h"
#include "foreign_images.h"
#include "ini_file.h"
#include "test_files.h"

namespace {

// Puts CloneCD control files together as text, reads them with ReadCloneCdFile and checks the
// tracks in the DiscLayout or the kind of refusal. Head gives the opening sections and Entry one
// table-of-contents entry, whose place on the disc is told by PLBA alone, as the minute, second
// and frame fields stay 0. The fixture's Read writes the text beside an image file and leaves the
// outcome in result and layout, which the checks look at afterwards. One test compares the layout
// with that of a CUE sheet, and the last one tries the INI parser by itself.
std::string Entry(int n, const char* point, int session, int plba, const char* control) {
  return "[Entry " + std::to_string(n) + "]\nSession=" + std::to_string(session) + "\nPoint=" + point +
         "\nADR=0x01\nControl=" + control +
         "\nTrackNo=0\nAMin=0\nASec=0\nAFrame=0\nALBA=-150\nZero=0\n"
         "PMin=0\nPSec=0\nPFrame=0\nPLBA=" +
         std::to_string(plba) + "\n";
}

// The entries number must match the Entry sections the caller appends. The sessionModes text
// brings its own section headings and comes last, so entries can follow it directly.
std::string Head(int entries, int sessions, const std::string& sessionModes) {
  return "[CloneCD]\nVersion=2\n[Disc]\nTocEntries=" + std::to_string(entries) +
         "\nSessions=" + std::to_string(sessions) + "\nDataTracksScrambled=0\nCDTextLength=0\n" +
         sessionModes;
}

class CloneCdTest : public ::testing::Test {
 protected:
  // Gives 1 when the reader accepts the file and 0 otherwise, with the exact result kept in the
  // fixture. A null imageName leaves whatever is at the image's place untouched, which the tests
  // for missing and odd images need.
  int Read(const std::string& control, size_t imageBytes = 2352, const char* imageName = "disc.img") {
    WriteFileBytes(dir.File("disc.ccd"), Bytes(control.begin(), control.end()));
    if (imageName) {
      WriteFileBytes(dir.File(imageName), Bytes());
      // The image grows to its size without data being written. One sector is enough for discs of
      // 30000, so the reader does not hold the track lengths against the image's size.
      std::filesystem::resize_file(dir.File(imageName), imageBytes);
    }
    path = dir.File("disc.ccd");
    result = ReadCloneCdFile(path.c_str(), layout.get());
    return result == ReadResult::Ok;
  }
  TempDir dir;
  std::string path;
  ReadResult result = ReadResult::Ok;  // of the last Read
  // The same layout is filled again by each Read of a test, so the checks have to come before the
  // next Read.
  std::unique_ptr<DiscLayout> layout = std::make_unique<DiscLayout>();
};

TEST_F(CloneCdTest, OneSessionData) {
  // Points 0xa0 and 0xa1 name a session's first and last track, 0xa2 its lead-out, and lower ones
  // are tracks. Bit 0x04 of Control marks data.
  std::string ccd = Head(4, 1, "[Session 1]\nPreGapMode=1\nPreGapSubC=0\n") + Entry(0, "0xa0", 1, 0, "0x04") +
                    Entry(1, "0xa1", 1, 0, "0x04") + Entry(2, "0xa2", 1, 30000, "0x04") +
                    Entry(3, "0x01", 1, 0, "0x04");
  ASSERT_EQ(Read(ccd), 1);
  ASSERT_EQ(layout->trackCount, 1);
  const LayoutTrack& t = layout->tracks[0];
  EXPECT_EQ(t.kind, kLayoutMode1);
  EXPECT_EQ(t.sectorSize, 2352u);
  EXPECT_EQ(t.start, 0);
  EXPECT_EQ(t.fileOffset, 0u);
  // No entry holds a length: it is the lead-out at 30000 less the start at 0.
  EXPECT_EQ(t.length, 30000);
  EXPECT_EQ(std::string(t.filePath), dir.File("disc.img"));
}

TEST_F(CloneCdTest, MixedDisc) {
  // PreGapMode=1 covers the session, but Control 0x00 on the second track makes it audio.
  std::string ccd = Head(5, 1, "[Session 1]\nPreGapMode=1\n") + Entry(0, "0xa0", 1, 0, "0x04") +
                    Entry(1, "0xa1", 1, 0, "0x00") + Entry(2, "0xa2", 1, 40000, "0x00") +
                    Entry(3, "0x01", 1, 0, "0x04") + Entry(4, "0x02", 1, 20000, "0x00");
  ASSERT_EQ(Read(ccd), 1);
  ASSERT_EQ(layout->trackCount, 2);
  // A track ends where the next one starts, and the last one at the lead-out: 20000 - 0 and 40000
  // - 20000.
  EXPECT_EQ(layout->tracks[0].length, 20000);
  EXPECT_EQ(layout->tracks[1].kind, kLayoutAudio);
  EXPECT_EQ(layout->tracks[1].fileOffset, 20000ull * 2352);
  EXPECT_EQ(layout->tracks[1].length, 20000);
}

TEST_F(CloneCdTest, TwoSessions) {
  // The second track starts at 36400, which is the first lead-out at 25000 plus the 11400 sectors
  // between the sessions.
  std::string ccd = Head(8, 2, "[Session 1]\nPreGapMode=1\n[Session 2]\nPreGapMode=2\n") +
                    Entry(0, "0xa0", 1, 0, "0x04") + Entry(1, "0xa1", 1, 0, "0x04") +
                    Entry(2, "0xa2", 1, 25000, "0x04") + Entry(3, "0x01", 1, 0, "0x04") +
                    Entry(4, "0xa0", 2, 0, "0x04") + Entry(5, "0xa1", 2, 0, "0x04") +
                    Entry(6, "0xa2", 2, 50000, "0x04") + Entry(7, "0x02", 2, 36400, "0x04");
  ASSERT_EQ(Read(ccd), 1);
  ASSERT_EQ(layout->trackCount, 2);
  EXPECT_EQ(layout->tracks[0].length, 25000) << "the first session's track ends at its lead-out";
  EXPECT_EQ(layout->tracks[1].fileOffset, 25000ull * 2352) << "11400 sectors between sessions are not stored";
  // Each session has its own PreGapMode, and the 2 of the second session makes its track mode 2.
  EXPECT_EQ(layout->tracks[1].kind, kLayoutMode2);
  EXPECT_EQ(layout->tracks[1].start, 36400);
  EXPECT_EQ(layout->tracks[1].length, 50000 - 36400);
}

// Also covers a comment line, a line of blanks, a point written as plain 1 and a table of contents
// without 0xa0 and 0xa1.
TEST_F(CloneCdTest, NamesWithoutRegardToCase) {
  std::string ccd =
      "[clonecd]\nversion=2\n[disc]\ntocentries=2\nsessions=1\ndatatracksscrambled=0\n"
      "; a comment\n   \n[session 1]\npregapmode=0\n" +
      Entry(0, "0xa2", 1, 300, "0x00") + Entry(1, "1", 1, 0, "0x00");
  ASSERT_EQ(Read(ccd, 2352, "DISC.IMG"), 1) << "the image's name may differ in case";
  ASSERT_EQ(layout->trackCount, 1);
  EXPECT_EQ(layout->tracks[0].kind, kLayoutAudio);
  // The path is the name as it is on the disk, not the one derived from the control file.
  EXPECT_EQ(std::string(layout->tracks[0].filePath), dir.File("DISC.IMG"));
}

TEST_F(CloneCdTest, Refusals) {
  std::string good = Head(2, 1, "[Session 1]\nPreGapMode=1\n") + Entry(0, "0xa2", 1, 300, "0x04") +
                     Entry(1, "0x01", 1, 0, "0x04");
  // Changes the first match only, and the text must occur: std::string::replace throws when find
  // gives npos.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // The last case matches two lines together, because Session=1 alone would hit the lead-out's
  // entry first. Point 0x64 is 100, one past the highest track number.
  const std::pair<const char*, std::string> cases[] = {
      {"Version with blanks", replaced("Version=2", "Version = 2")},
      {"scrambled", replaced("DataTracksScrambled=0", "DataTracksScrambled=1")},
      {"no Sessions", replaced("Sessions=1", "")},
      {"no PreGapMode", replaced("PreGapMode=1", "")},
      {"key before any section", "Version=2\n" + good},
      {"point past 99", replaced("Point=0x01", "Point=0x64")},
      {"point out of order", replaced("Point=0x01", "Point=0x02")},
      {"session out of range", replaced("Session=1\nPoint=0x01", "Session=7\nPoint=0x01")},
  };
  for (const auto& [name, ccd] : cases) {
    EXPECT_EQ(Read(ccd), 0) << name;
    // Only the version may be blamed on the version; these files are wrong in other ways.
    EXPECT_NE(result, ReadResult::UnsupportedVersion) << name;
  }
  EXPECT_EQ(Read(replaced("Version=2", "Version=4")), 0);
  EXPECT_EQ(result, ReadResult::UnsupportedVersion);
  EXPECT_EQ(layout->refusal, kRefusedVersion);
  // The detail is the value from the file, so a message can name the version that was refused.
  EXPECT_STREQ(layout->refusalDetail, "4");
  EXPECT_EQ(Read("[Disc]\nTocEntries=1\n"), 0);
  EXPECT_EQ(result, ReadResult::NotThisFormat) << "no [CloneCD] section";
  // The unchanged text is accepted, so the refusals above come from the replaced parts.
  EXPECT_EQ(Read(good), 1);
  EXPECT_EQ(Read(good, 0), 0) << "empty image";
  // Read with a null name does not touch the image, so the one from the last call has to go first.
  std::filesystem::remove(dir.File("disc.img"));
  EXPECT_EQ(Read(good, 0, nullptr), 0) << "missing image";
  EXPECT_EQ(result, ReadResult::Unreadable);
}

// A FIFO would block the reader for ever; a folder is no image. Neither the
// control file nor its image may be one.
TEST_F(CloneCdTest, OnlyRegularFilesAreRead) {
  std::string good = Head(2, 1, "[Session 1]\nPreGapMode=1\n") + Entry(0, "0xa2", 1, 300, "0x04") +
                     Entry(1, "0x01", 1, 0, "0x04");
  // Stands at the image's place before Read runs, and the null name keeps Read from writing over
  // it.
  MakeFifo(dir.File("disc.img"));
  EXPECT_EQ(ResultWithin(10, [&] { return Read(good, 0, nullptr); }), 0) << "the image a FIFO";
  // The name must be free before a folder can take it.
  std::filesystem::remove(dir.File("disc.img"));
  std::filesystem::create_directory(dir.File("disc.img"));
  EXPECT_EQ(ResultWithin(10, [&] { return Read(good, 0, nullptr); }), 0) << "the image a folder";
  // The image is a regular file this time, so the control file is the only thing to refuse.
  WriteFileBytes(dir.File("pipe.img"), Bytes(2352, 0));
  MakeFifo(dir.File("pipe.ccd"));
  std::string control = dir.File("pipe.ccd");
  // Called directly, because Read would write a regular disc.ccd and never open the FIFO.
  EXPECT_EQ(
      ResultWithin(10, [&] { return (ReadCloneCdFile(control.c_str(), layout.get()) == ReadResult::Ok); }), 0)
      << "the control file a FIFO";
}

// A version-3 control file (with its [TRACK n] sections) gives the tracks of
// the CUE/BIN of the same disc: 302 raw mode-1 sectors, 150 sectors of pregap,
// 302 audio sectors.
TEST_F(CloneCdTest, VersionThreeLikeTheCue) {
  Bytes img = ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin"));
  Bytes audio = ReadFileBytes(TestDataPath("cue/libcdio/cdda.bin"));
  // The pregap is 150 sectors of zeros between the two tracks' data, which makes 302 + 150 + 302 =
  // 754 sectors, the lead-out given below.
  img.resize(img.size() + 150 * 2352, 0);
  img.insert(img.end(), audio.begin(), audio.end());
  WriteFileBytes(dir.File("disc.bin"), img);
  // The second track's index 00:06:02 is 6 * 75 + 2 = 452, the PLBA of its entry in the control
  // file. Only the control file also names INDEX 0, and the layouts must still agree.
  std::string sheet =
      "FILE disc.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:06:02\n";
  WriteFileBytes(dir.File("disc.cue"), Bytes(sheet.begin(), sheet.end()));
  auto cue = std::make_unique<DiscLayout>();
  ASSERT_EQ(ReadCueSheet(dir.File("disc.cue").c_str(), cue.get()), ReadResult::Ok);
  std::string ccd =
      "[CloneCD]\nVersion=3\n[Disc]\nTocEntries=5\nSessions=1\nDataTracksScrambled=0\nCDTextLength=0\n"
      "[Session 1]\nPreGapMode=1\nPreGapSubC=0\n" +
      Entry(0, "0xa0", 1, 0, "0x04") + Entry(1, "0xa1", 1, 0, "0x00") + Entry(2, "0xa2", 1, 754, "0x00") +
      Entry(3, "0x01", 1, 0, "0x04") + Entry(4, "0x02", 1, 452, "0x00") +
      "[TRACK 1]\nMODE=1\nINDEX 1=0\n[TRACK 2]\nMODE=0\nINDEX 0=302\nINDEX 1=452\n";
  // The image holds the same bytes as disc.bin, so both descriptions are of one disc.
  WriteFileBytes(dir.File("disc.img"), img);
  WriteFileBytes(dir.File("disc.ccd"), Bytes(ccd.begin(), ccd.end()));
  ASSERT_EQ((ReadCloneCdFile(dir.File("disc.ccd").c_str(), layout.get()) == ReadResult::Ok), 1);
  EXPECT_EQ(LayoutDifferences(*layout, *cue), "");
}

TEST(IniFile, Values) {
  TempDir dir;
  // Holds a key twice, a section twice, both kinds of quotes, a line without an equals sign and
  // one without a key.
  std::string text =
      "[A]\nkey=value\nQuoted=\"a b\"c\nsingle='x'\nbare "
      "line\n=dropped\nKey=second\n[b]\nx=1\n[A]\nother=2\n";
  WriteFileBytes(dir.File("i.ini"), Bytes(text.begin(), text.end()));
  IniFile ini;
  ASSERT_EQ(ReadIniFile(dir.File("i.ini").c_str(), &ini), 1);
  EXPECT_EQ(GetIniValue(&ini, "a", "KEY"), "value") << "the first of a repeated key";
  // The value ends at the closing quote, so the c after it is lost.
  EXPECT_EQ(GetIniValue(&ini, "A", "quoted"), "a b");
  EXPECT_EQ(GetIniValue(&ini, "A", "single"), "x");
  EXPECT_EQ(GetIniValue(&ini, "A", "bare line"), "");
  EXPECT_EQ(GetIniValue(&ini, "B", "x"), "1");
  // The lookup stops at the first section of that name, and the second [A] is not merged into it.
  EXPECT_EQ(GetIniValue(&ini, "A", "other"), "") << "a repeated section is never found";
  // A missing section gives the same empty text as a key without a value, so the result alone
  // cannot tell them apart.
  EXPECT_EQ(GetIniValue(&ini, "C", "x"), "");
  // The five are key, Quoted, single, the bare line and the repeated Key, which is kept although a
  // lookup gives the first; the line without a name is not.
  EXPECT_EQ(ini.sections[0].keys.size(), 5u);
  FreeIniFile(&ini);
}

}  // namespace
