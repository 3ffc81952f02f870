// The CUE sheet reader: pregaps stored and not, sector sizes, one file per track, words
// and keywords, names from other systems, real rippers' sheets (read as bchunk reads them),
// hidden tracks, WAV files, and refusals that name their line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "byte_io.h"
#include "disc_layout.h"
#include "image_builder.h"
#include "sheet_files.h"
#include "test_files.h"

namespace {

// Rows of this type are filled by position, and Check compares them field by field with the tracks
// the reader produced.
struct Expect {
  // In the rows below 1 stands for AUDIO, 2 for MODE1 and 4 for MODE2/2336.
  int kind;
  uint32_t sectorSize;
  // Byte position of the track's first sector in its own file. A plain WAV adds its 44 header
  // bytes, so a track 25 sectors into one is at 44 + 25 * 2352.
  uint64_t fileOffset;
  // Both count sectors. The start is the address on the disc, so gaps and earlier files move it
  // even when fileOffset is 0.
  int start, length;
};

// gtest builds a new fixture for each test, so the folder and the layout start fresh there. Within
// one test they are shared: files written earlier stay in the folder, and the next read replaces
// what the layout held.
class CueTest : public ::testing::Test {
 protected:
  // Writes the sheet and the named files (sizes in bytes) into the folder and reads it.
  int Read(const std::string& sheet, const std::vector<std::pair<std::string, size_t>>& files = {}) {
    for (const auto& [name, size] : files) {  // sparse: only the size matters here
      WriteFileBytes(dir.File(name), Bytes());
      // The extended part of a file reads as zeros, so a gap in a file made this way counts as
      // silence. Tests that need sound in a gap write real bytes themselves and call Read without
      // a file list.
      std::filesystem::resize_file(dir.File(name), size);
    }
    WriteFileBytes(dir.File("disc.cue"), Bytes(sheet.begin(), sheet.end()));
    path = dir.File("disc.cue");
    // A result other than Ok becomes 0. The reason, line and track of a refusal are still in the
    // layout, where the tests look them up. The path is kept in a member so that a test can read
    // the same sheet again with other flags.
    return ReadCueSheet(path.c_str(), layout.get()) == ReadResult::Ok;
  }
  void Check(const std::vector<Expect>& tracks) {
    // This must stop Check before the loop when the counts differ, as the loop indexes the
    // expected rows. An ASSERT in a helper leaves only the helper, so the calling test goes on
    // after it.
    ASSERT_EQ(layout->trackCount, int(tracks.size()));
    for (size_t i = 0; i < tracks.size(); i++) {
      const LayoutTrack& t = layout->tracks[i];
      // Layout tracks are numbered from 0, while the sheet's TRACK numbers and refusalTrack count
      // from 1.
      EXPECT_EQ(t.number, int(i));
      EXPECT_EQ(t.kind, tracks[i].kind) << "track " << i;
      EXPECT_EQ(t.sectorSize, tracks[i].sectorSize) << "track " << i;
      EXPECT_EQ(t.fileOffset, tracks[i].fileOffset) << "track " << i;
      EXPECT_EQ(t.start, tracks[i].start) << "track " << i;
      EXPECT_EQ(t.length, tracks[i].length) << "track " << i;
    }
  }
  TempDir dir;
  std::string path;
  std::unique_ptr<DiscLayout> layout = std::make_unique<DiscLayout>();
};

// A time is minutes:seconds:frames at 75 frames a second, so 10:00:00 is sector 45000 and 10:02:00
// is 45150. Track 1 ends at INDEX 00, the 150 silent sectors belong to neither track, and track 2
// has the remaining 50000 - 45150 = 4850.
TEST_F(CueTest, SingleFileWithStoredPregap) {
  const char* sheet =
      "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n    INDEX 00 10:00:00\n    INDEX 01 10:02:00\n";
  ASSERT_EQ(Read(sheet, {{"disc.bin", 50000 * 2352}}), 1);
  Check({{2, 2352, 0, 0, 45000}, {1, 2352, 45150ull * 2352, 45150, 4850}});
  EXPECT_EQ(std::string(layout->tracks[1].filePath), dir.File("disc.bin"));
  EXPECT_EQ(layout->imagePath, path);
}

// With no INDEX 00 nothing marks a gap, so track 1 runs right up to track 2's INDEX 01 and is
// 45150 sectors long instead of 45000.
TEST_F(CueTest, WithoutIndex00) {
  const char* sheet =
      "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n    INDEX 01 10:02:00\n";
  ASSERT_EQ(Read(sheet, {{"disc.bin", 50000 * 2352}}), 1);
  Check({{2, 2352, 0, 0, 45150}, {1, 2352, 45150ull * 2352, 45150, 4850}});
}

// Sheet times count sectors whatever their size, so an offset has to be summed track by track.
// 00:20:00 is sector 1500, and those sectors take 1500 * 2048 bytes. The expected value writes
// this as 1500 * 2352 less the 304 bytes each sector is short.
TEST_F(CueTest, SmallerSectorsBeforeAudio) {
  const char* sheet =
      "FILE disc.bin BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n    INDEX 01 00:20:00\n";
  ASSERT_EQ(Read(sheet, {{"disc.bin", 1500 * 2048 + 700 * 2352}}), 1);
  Check({{2, 2048, 0, 0, 1500}, {1, 2352, 1500ull * 2352 - 304 * 1500, 1500, 700}});
}

TEST_F(CueTest, StoredPregapOfSmallerSectors) {
  // INDEX 00 to 01 of track 2 lies in the file in track 2's own sector size.
  const char* sheet =
      "FILE \"x.bin\" BINARY\n  TRACK 01 MODE2/2336\n    INDEX 01 00:00:00\n"
      "  TRACK 02 MODE2/2336\n    INDEX 00 00:04:00\n    INDEX 01 00:06:00\n";
  ASSERT_EQ(Read(sheet, {{"x.bin", 1000 * 2336}}), 1);
  // 00:04:00 is sector 300 and 00:06:00 is 450, so track 1 keeps 300 sectors and track 2 the 1000
  // - 450 = 550 after its gap.
  Check({{4, 2336, 0, 0, 300}, {4, 2336, 450ull * 2336, 450, 550}});
}

TEST_F(CueTest, OneFilePerTrackAndPregap) {
  const char* sheet =
      "FILE a.bin BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
      "FILE b.bin BINARY\n TRACK 02 AUDIO\n  PREGAP 00:02:00\n  INDEX 01 00:00:00\n"
      "FILE c.bin BINARY\n TRACK 03 AUDIO\n  INDEX 01 00:00:00\n";
  ASSERT_EQ(Read(sheet, {{"a.bin", 1000 * 2352}, {"b.bin", 500 * 2352}, {"c.bin", 700 * 2352}}), 1);
  // The PREGAP line adds 150 sectors to the disc but none to b.bin: track 2 starts at 1000 + 150 =
  // 1150 with offset 0, and track 3 follows at 1150 + 500 = 1650.
  Check({{2, 2352, 0, 0, 1000}, {1, 2352, 0, 1150, 500}, {1, 2352, 0, 1650, 700}});
}

TEST_F(CueTest, WordsAndKeywords) {
  const char* sheet =
      "file \"my disc (1).bin\" binary\r\n track 01 audio\r\n  index 01 00:00:00\r\n"
      "  TITLE \"ignored\"\r\n  FLAGS DCP\r\nREM anything\r\n";
  ASSERT_EQ(Read(sheet, {{"my disc (1).bin", 10 * 2352}}), 1);
  Check({{1, 2352, 0, 0, 10}});
  std::vector<std::string> words;
  // Only the first word is put in upper case, since it is the keyword. Quotes may open and close
  // inside a word, which joins its parts and keeps the blank, and an empty pair of quotes still
  // counts as a word.
  EXPECT_EQ(SplitCueLine("  file a\"b c\"d \"\" x", &words), 4);
  EXPECT_EQ(words, (std::vector<std::string>{"FILE", "ab cd", "", "x"}));
}

TEST_F(CueTest, FileNamesFromOtherSystems) {
  // The Windows folder does not exist here, so the file is found by the last part of its name
  // beside the sheet, and without regard to case: X.BIN matches x.bin.
  const char* sheet = "FILE \"D:\\rips\\X.BIN\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n";
  ASSERT_EQ(Read(sheet, {{"x.bin", 20 * 2048}}), 1);
  EXPECT_EQ(std::string(layout->tracks[0].filePath), dir.File("x.bin"));
  EXPECT_EQ(layout->tracks[0].length, 20);
}

TEST_F(CueTest, Refusals) {
  const std::pair<const char*, const char*> sheets[] = {
      {"out of sequence", "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 03 AUDIO\n"},
      {"WAVE file", "FILE a.wav WAVE\nTRACK 01 AUDIO\n"},
      {"unknown type", "FILE a.bin BINARY\nTRACK 01 MODE3_FORM1\n"},
      {"missing file", "FILE nothere.bin BINARY\nTRACK 01 AUDIO\n"},
      {"no type word", "FILE a.bin\n"},
  };
  for (const auto& [name, sheet] : sheets) EXPECT_EQ(Read(sheet, {{"a.bin", 2352}}), 0) << name;
  std::string many = "FILE a.bin BINARY\n";
  // Each track starts at sector 0 of the same one-sector file, so the times are valid and only the
  // number of tracks can cause the refusal. A CD holds at most 99.
  for (int i = 1; i <= 100; i++) many += "TRACK " + std::to_string(i) + " AUDIO\nINDEX 01 00:00:" + "00\n";
  EXPECT_EQ(Read(many, {{"a.bin", 2352}}), 0) << "a 100th track";
  EXPECT_EQ(layout->trackCount, 99);
  EXPECT_EQ(ReadCueSheet(dir.File("none.cue").c_str(), layout.get()), ReadResult::Unreadable);
  EXPECT_EQ(Read("TRACK 01 AUDIO\nREM no file yet\n"), 1) << "a TRACK before any FILE is ignored";
  // The count falls from the 99 of the earlier sheet to 0, which shows that a read leaves no
  // tracks of the previous one behind.
  EXPECT_EQ(layout->trackCount, 0);
}

// A FIFO would block the reader for ever and a folder has no length to
// measure tracks by: both are refused, named in a sheet or as the sheet.
TEST_F(CueTest, OnlyRegularFilesAreRead) {
  // None of these is made through Read's file list, because that would put a regular file under
  // the name.
  std::filesystem::create_directory(dir.File("folder.bin"));
  MakeFifo(dir.File("fifo.bin"));
  MakeFifo(dir.File("fifo.cue"));
  const std::pair<const char*, std::string> sheets[] = {
      {"FIFO", "FILE fifo.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
      {"FIFO by another case", "FILE FIFO.BIN BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
      {"folder", "FILE folder.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
      {"root folder", "FILE \"/\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
      {"device", "FILE \"/dev/zero\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
  };
  // Opening a FIFO for reading blocks until a writer appears, and none ever does here. Without the
  // time limit a reader that opened it would hang the whole test program instead of failing one
  // row.
  for (const auto& [name, sheet] : sheets)
    EXPECT_EQ(ResultWithin(10, [&] { return Read(sheet); }), 0) << name;
  std::string fifo = dir.File("fifo.cue");
  EXPECT_EQ(ResultWithin(10, [&] { return int(ReadCueSheet(fifo.c_str(), layout.get())); }),
            int(ReadResult::Unreadable))
      << "the sheet a FIFO";
  std::string folder = dir.File("folder.bin");
  EXPECT_EQ(ResultWithin(10, [&] { return int(ReadCueSheet(folder.c_str(), layout.get())); }),
            int(ReadResult::Unreadable))
      << "the sheet a folder";
}

TEST_F(CueTest, LongLinesAreReadInPieces) {
  // The words after the 600 letters look like a TRACK line but belong to the remark. They must add
  // no track, so the count below is the one real track.
  std::string sheet = "REM " + std::string(600, 'x') +
                      " TRACK 01 AUDIO\nFILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
  ASSERT_EQ(Read(sheet, {{"a.bin", 2352 * 4}}), 1);
  EXPECT_EQ(layout->trackCount, 1);
}

// ---- real sheets

std::string Copied(const TempDir& dir, const std::string& from) {
  // Only the last part of the path is kept, so the copy lies directly in the test's folder, where
  // commands can write beside it without touching the test data.
  std::string to = dir.File(std::filesystem::path(from).filename());
  std::filesystem::copy_file(from, to);
  return to;
}

TEST_F(CueTest, RealSheets) {
  // These sheets are read where they lie, because the files they name are looked up beside the
  // sheet.
  std::string isoCue = TestDataPath("libcdio/isofs-m1.cue");
  ASSERT_EQ(ReadCueSheet(isoCue.c_str(), layout.get()), ReadResult::Ok)
      << "FILE says ISOFS-M1.BIN for isofs-m1.bin";
  Check({{2, 2352, 0, 0, 302}});
  EXPECT_EQ(std::string(layout->tracks[0].filePath), TestDataPath("libcdio/isofs-m1.bin"));

  std::string cdda = TestDataPath("cue/libcdio/cdda.cue");
  ASSERT_EQ(ReadCueSheet(cdda.c_str(), layout.get()), ReadResult::Ok);
  Check({{1, 2352, 0, 0, 302}});

  EXPECT_NE(ReadCueSheet(TestDataPath("cue/libcdio/p1.cue").c_str(), layout.get()), ReadResult::Ok)
      << "BOING.BIN is missing";

  // Times of impossible forms name their line instead of reading as some other time.
  struct {
    const char* sheet;
    ReadResult result;
    // 0 means that the line is not checked: either the sheet is accepted, or only its refusal
    // matters.
    int line;
  } bad[] = {{"bad-cat1.cue", ReadResult::Ok, 0},       {"bad-cat2.cue", ReadResult::Ok, 0},
             {"bad-cat3.cue", ReadResult::Ok, 0},       {"bad-mode1.cue", ReadResult::Damaged, 0},
             {"bad-msf-1.cue", ReadResult::Damaged, 7}, {"bad-msf-2.cue", ReadResult::Damaged, 7},
             {"bad-msf-3.cue", ReadResult::Damaged, 7}};
  for (const auto& b : bad) {
    std::string p = TestDataPath(std::string("cue/libcdio/") + b.sheet);
    EXPECT_EQ(ReadCueSheet(p.c_str(), layout.get()), b.result) << b.sheet;
    // Only the rows with a line number are held to the exact refusal. The bad-cat sheets read as
    // Ok.
    if (b.line) {
      EXPECT_EQ(layout->refusal, kRefusedSheet) << b.sheet;
      EXPECT_EQ(layout->refusalReason, kSheetSyntax) << b.sheet;
      EXPECT_EQ(layout->refusalLine, b.line) << b.sheet;
    }
  }

  // Several FILE lines, one of them with blanks and parentheses; the later
  // files are empty, so track 2's INDEX 01 lies past the end of its file.
  std::string cs = TestDataPath("cue/flycast/d/cs.cue");
  ASSERT_EQ(ReadCueSheet(cs.c_str(), layout.get()), ReadResult::Damaged);
  EXPECT_EQ(layout->refusalReason, kSheetPastEnd);
  EXPECT_EQ(layout->refusalLine, 8);
  EXPECT_EQ(layout->refusalTrack, 2);
  EXPECT_NE(ReadCueSheet(TestDataPath("cue/flycast/d/audio.cue").c_str(), layout.get()), ReadResult::Ok)
      << "TRACK 02 twice";
  ASSERT_EQ(ReadCueSheet(TestDataPath("cue/flycast/e/cs.cue").c_str(), layout.get()), ReadResult::Ok);
  EXPECT_EQ(layout->trackCount, 2);
  EXPECT_EQ(layout->tracks[1].kind, kLayoutMode2);
  // 11250 sectors are a lead-out of 90 seconds (6750) and a lead-in of 60 seconds (4500) at 75
  // sectors a second.
  EXPECT_EQ(layout->tracks[1].start, 11250) << "the lead-out and lead-in between the sessions";
}

// The sectors our layout points at are those Debian's bchunk extracts.
TEST_F(CueTest, SameSectorsAsBchunk) {
  if (system("command -v bchunk >/dev/null 2>&1") != 0) GTEST_SKIP() << "bchunk is not installed";
  std::string bin = Copied(dir, TestDataPath("libcdio/isofs-m1.bin"));
  std::string cue = dir.File("isofs-m1.cue");
  // The sheet is written here instead of copied, since the real one names its BIN in upper case,
  // unlike the copy in this folder.
  std::string text = "FILE \"isofs-m1.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
  WriteFileBytes(cue, Bytes(text.begin(), text.end()));
  std::string cmd = "cd '" + dir.path() + "' && bchunk isofs-m1.bin isofs-m1.cue out >/dev/null 2>&1";
  ASSERT_EQ(system(cmd.c_str()), 0);
  Bytes extracted = ReadFileBytes(dir.File("out01.iso"));
  ASSERT_EQ(ReadCueSheet(cue.c_str(), layout.get()), ReadResult::Ok);
  const LayoutTrack& t = layout->tracks[0];
  Bytes all = ReadFileBytes(bin), ours;
  for (int k = 0; k < t.length; k++) {
    // A raw mode-1 sector opens with 12 bytes of sync and 4 of header, and the 2048 bytes of user
    // data follow. Sector 1 of a track at offset 0 is therefore read from 2352 + 16 = 2368. The
    // ISO from bchunk is these blocks joined, so the two can be compared whole.
    size_t at = size_t(t.fileOffset) + size_t(k) * t.sectorSize + 16;  // mode-1 user data
    ours.insert(ours.end(), all.begin() + at, all.begin() + at + 2048);
  }
  EXPECT_EQ(ours, extracted);
}

// ---- sheets as rippers and other tools write them

// Runs a shell command in the folder; true when it succeeded.
bool Sh(const TempDir& dir, const std::string& cmd) {
  // In a chain joined by && the redirection covers only the last command. The result is also false
  // when a program is not installed, which is how the tests below decide to skip.
  return RunIn(dir.path(), cmd + " >/dev/null 2>&1");
}

// A RIFF WAV of CD audio holding `samples` bytes, with the chunks given
// before "fmt " (a LIST chunk, say) and a WAVE_FORMAT_EXTENSIBLE format when asked.
Bytes Wav(const Bytes& samples, bool extensible = false, const Bytes& before = {}) {
  // RIFF numbers are little-endian, so the lowest byte goes first whatever the machine's own order
  // is.
  auto u32 = [](Bytes* b, uint32_t v) {
    for (int i = 0; i < 4; i++) b->push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [](Bytes* b, uint32_t v) {
    b->push_back(uint8_t(v));
    b->push_back(uint8_t(v >> 8));
  };
  Bytes fmt;
  // The format tag is 1 for plain PCM. 0xFFFE says that the real format is in the extension that
  // follows.
  u16(&fmt, extensible ? 0xFFFE : 1);
  u16(&fmt, 2);
  u32(&fmt, 44100);
  // Bytes per second: 44100 samples of 4 bytes each, for two channels of 16 bits. The block size
  // written next has to agree with it.
  u32(&fmt, 176400);
  u16(&fmt, 4);
  u16(&fmt, 16);
  if (extensible) {
    // The extension's length: 2 bytes of valid bits, 4 of channel mask and 16 of GUID. With this
    // field itself the format chunk grows from 16 to 40 bytes.
    u16(&fmt, 22);
    u16(&fmt, 16);  // valid bits
    u32(&fmt, 3);   // front left, front right
    u16(&fmt, 1);   // sub-format: PCM, then the rest of its GUID
    const uint8_t rest[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    fmt.insert(fmt.end(), rest, rest + 14);
  }
  Bytes w = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  // The chunks are copied as they come, so the caller must already have padded one of odd size.
  // Without them and with the plain format the samples start at 12 + 8 + 16 + 8 = 44, the offset
  // most tests expect.
  w.insert(w.end(), before.begin(), before.end());
  w.insert(w.end(), {'f', 'm', 't', ' '});
  u32(&w, uint32_t(fmt.size()));
  w.insert(w.end(), fmt.begin(), fmt.end());
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  u32(&w, uint32_t(samples.size()));
  w.insert(w.end(), samples.begin(), samples.end());
  // The RIFF size leaves out its own 8-byte header and can be filled in only once everything is
  // appended. For 75 sectors it is 44 + 176400 - 8 = 176436.
  uint32_t riff = uint32_t(w.size() - 8);
  for (int i = 0; i < 4; i++) w[4 + size_t(i)] = uint8_t(riff >> (8 * i));
  return w;
}

// `sectors` of sound (no zero byte), then `silent` sectors of silence.
Bytes Sound(int sectors, int silent = 0) {
  Bytes b(size_t(sectors + silent) * 2352, 0);
  // The values run from 1 to 251, so no stretch of this can pass for silence. As 251 does not
  // divide 2352, neighbouring sectors also differ: the first starts with 1 and the second with 94.
  for (size_t i = 0; i < size_t(sectors) * 2352; i++) b[i] = uint8_t(1 + i % 251);
  return b;
}

TEST_F(CueTest, RipperForms) {
  // 75-sector WAV files: t1 sound; t2 sound with its last 25 sectors silent;
  // t3 sound; t4 starting with 25 silent sectors.
  WriteFileBytes(dir.File("t1.wav"), Wav(Sound(75)));
  WriteFileBytes(dir.File("t2.wav"), Wav(Sound(50, 25)));
  WriteFileBytes(dir.File("t3.wav"), Wav(Sound(75)));
  // A silent start needs two calls, because Sound puts its silence after the sound.
  Bytes quiet = Sound(0, 25), rest = Sound(50);
  quiet.insert(quiet.end(), rest.begin(), rest.end());
  WriteFileBytes(dir.File("t4.wav"), Wav(quiet));
  WriteFileBytes(dir.File("one.bin"), Sound(150));
  WriteFileBytes(dir.File("d.bin"), Bytes(20 * 2352));
  // The 100 bytes over make an eleventh sector that lacks 2352 - 100 = 2252 bytes, the number its
  // note carries.
  WriteFileBytes(dir.File("part.wav"), Wav(Bytes(10 * 2352 + 100, 1)));
  // Each row is one sheet over the files above, with the tracks and the notes its reading must
  // give.
  struct Case {
    const char* name;
    // The rows differ in where a gap is stored and whether it is silent. In the single BIN, INDEX
    // 00 at 00:01:00 is sector 75 and INDEX 01 at 00:01:30 is 105. The 30 sectors between hold
    // sound, so track 1 grows from 75 to 105 sectors and nothing is lost.
    std::string sheet;
    // A silent gap is left out of the tracks but keeps its place on the disc: t2.wav gives track 2
    // its first 50 sectors from 75 on, its last 25 are skipped, and track 3 starts at 150. After a
    // data track, sound in a gap cannot join the track before, so the audio track starts at the
    // gap itself, at 20 with all 75 sectors.
    std::vector<Expect> tracks;
    // Notes are compared in order. The track counts from 0, with -1 for the sheet as a whole. The
    // last number depends on the kind: sectors for a gap, missing bytes for a part sector, or
    // which extra line was met.
    std::vector<LayoutNote> notes;
  } cases[] = {
      {"one WAV per track, no gaps",
       "FILE \"t1.wav\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\nFILE \"t3.wav\" WAVE\n TRACK 02 AUDIO\n"
       "  INDEX 01 00:00:00\n",
       {{1, 2352, 44, 0, 75}, {1, 2352, 44, 75, 75}},
       {}},
      {"gaps appended, a silent gap",
       "FILE \"t1.wav\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\nFILE \"t2.wav\" WAVE\n TRACK 02 AUDIO\n"
       "  INDEX 01 00:00:00\n TRACK 03 AUDIO\n  INDEX 00 00:00:50\nFILE \"t3.wav\" WAVE\n  INDEX 01 "
       "00:00:00\n",
       {{1, 2352, 44, 0, 75}, {1, 2352, 44, 75, 50}, {1, 2352, 44, 150, 75}},
       {}},
      {"gaps appended, a gap holding sound stays with the track before",
       "FILE \"t1.wav\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 00 00:00:50\n"
       "FILE \"t3.wav\" WAVE\n  INDEX 01 00:00:00\n",
       {{1, 2352, 44, 0, 75}, {1, 2352, 44, 75, 75}},
       {{kNoteGapKeptWithTrack, 1, 25}}},
      {"gaps prepended, a silent gap",
       "FILE \"t1.wav\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\nFILE \"t4.wav\" WAVE\n TRACK 02 AUDIO\n"
       "  INDEX 00 00:00:00\n  INDEX 01 00:00:25\n",
       {{1, 2352, 44, 0, 75}, {1, 2352, 44 + 25 * 2352, 100, 50}},
       {}},
      {"single BIN, INDEX 00/01, a gap holding sound",
       "FILE \"one.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 00 00:01:00\n"
       "  INDEX 01 00:01:30\n",
       {{1, 2352, 0, 0, 105}, {1, 2352, 105 * 2352, 105, 45}},
       {{kNoteGapKeptWithTrack, 1, 30}}},
      {"one file per track, sound in the next one's INDEX 00: it runs on at the end of the track before",
       "FILE \"one.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\nFILE \"t1.wav\" WAVE\n TRACK 02 "
       "AUDIO\n"
       "  INDEX 00 00:00:00\n  INDEX 01 00:00:30\n",
       {{1, 2352, 0, 0, 180}, {1, 2352, 44 + 30 * 2352, 180, 45}},
       {{kNoteGapKeptWithTrack, 1, 30}}},
      {"sound in INDEX 00 after a data track: the track starts there",
       "FILE \"d.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\nFILE \"t1.wav\" WAVE\n"
       " TRACK 02 AUDIO\n  INDEX 00 00:00:00\n  INDEX 01 00:00:30\n",
       {{2, 2352, 0, 0, 20}, {1, 2352, 44, 20, 75}},
       {{kNoteGapStartsTrack, 1, 30}}},
      {"a WAV that ends inside a sector: filled up with silence",
       "FILE \"part.wav\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n",
       {{1, 2352, 44, 0, 11}},
       {{kNotePartSector, 0, 2252}}},
      {"PREGAP and POSTGAP take no file's sectors",
       "FILE \"t1.wav\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n  POSTGAP 00:00:10\nFILE \"t3.wav\" "
       "WAVE\n"
       " TRACK 02 AUDIO\n  PREGAP 00:02:00\n  INDEX 01 00:00:00\n",
       {{1, 2352, 44, 0, 75}, {1, 2352, 44, 75 + 10 + 150, 75}},
       {}},
      {"a second session (CD-Extra): the lead-out and lead-in between them",
       "FILE \"t1.wav\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\nREM SESSION 02\nFILE \"t4.wav\" WAVE\n"
       " TRACK 02 AUDIO\n  INDEX 00 00:00:00\n  INDEX 01 00:00:25\n",
       {{1, 2352, 44, 0, 75}, {1, 2352, 44 + 25 * 2352, 75 + 11250 + 25, 50}},
       {}},
      {"MOTOROLA: big-endian samples",
       "FILE one.bin MOTOROLA\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
       {{1, 2352, 0, 0, 150}},
       {}},
      {"a byte-order mark before FILE, LF, lower case, unquoted",
       "\xEF\xBB\xBF"
       "file t1.wav wave\ntrack 01 audio\nindex 01 00:00:00\n",
       {{1, 2352, 44, 0, 75}},
       {}},
      {"CATALOG, ISRC, TITLE, FLAGS, REM, INDEX 02 lines: noted once a kind",
       "REM GENRE Pop\nCATALOG 0000000000000\nTITLE \"x\"\nFILE \"t1.wav\" WAVE\n TRACK 01 AUDIO\n  FLAGS "
       "DCP\n"
       "  ISRC ABCDE1234567\n  PERFORMER \"y\"\n  INDEX 01 00:00:00\n  INDEX 02 00:00:10\n  INDEX 03 "
       "00:00:20\n",
       {{1, 2352, 44, 0, 75}},
       {{kNoteSheetExtra, -1, kExtraCatalog},
        {kNoteSheetExtra, 0, kExtraFlags},
        {kNoteSheetExtra, 0, kExtraIsrc},
        {kNoteSheetExtra, 0, kExtraSubIndex}}},
  };
  // One layout serves all rows, so a note or track left over from the row before would fail the
  // counts.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dir.File("disc.cue"), Bytes(c.sheet.begin(), c.sheet.end()));
    ASSERT_EQ(ReadCueSheet(dir.File("disc.cue").c_str(), layout.get()), ReadResult::Ok)
        << layout->refusalReason;
    Check(c.tracks);
    // The loop below indexes the layout's notes by the expected count, so the sizes have to match
    // first.
    ASSERT_EQ(layout->notes.size(), c.notes.size());
    for (size_t i = 0; i < c.notes.size(); i++) {
      EXPECT_EQ(layout->notes[i].kind, c.notes[i].kind);
      EXPECT_EQ(layout->notes[i].track, c.notes[i].track);
      EXPECT_EQ(layout->notes[i].sectors, c.notes[i].sectors);
    }
  }
  // The last row read a WAVE file, so its samples are little-endian. The MOTOROLA row above checks
  // positions only, so that sheet is read again for its byte order.
  EXPECT_EQ(layout->tracks[0].bigEndianSamples, 0);
  ASSERT_EQ(Read("FILE one.bin MOTOROLA\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"), 1);
  EXPECT_EQ(layout->tracks[0].bigEndianSamples, 1);
}

// For outputs that hold a pregap, sound in one stays there, every index
// where the sheet has it: the stretches before INDEX 01, a PREGAP line's
// silence after them.
TEST_F(CueTest, SoundInAPregapKeptForOutputsThatHoldIt) {
  WriteFileBytes(dir.File("one.bin"), Sound(150));
  WriteFileBytes(dir.File("t1.wav"), Wav(Sound(75)));
  WriteFileBytes(dir.File("disc.cue"), Bytes());
  const std::string sheet =
      "FILE \"one.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 00 00:01:00\n"
      "FILE \"t1.wav\" WAVE\n  PREGAP 00:00:05\n  INDEX 01 00:00:30\n";
  WriteFileBytes(dir.File("disc.cue"), Bytes(sheet.begin(), sheet.end()));
  // With this flag the gap stays out of track 1, which keeps its 75 sectors.
  ASSERT_EQ(ReadCueSheet(dir.File("disc.cue").c_str(), layout.get(), kReadKeepGaps), ReadResult::Ok);
  // Track 2 starts after track 1's 75 sectors and a gap of three parts: 75 at the end of one.bin,
  // 30 at the start of t1.wav and 5 from the PREGAP line, so at 185. Its 45 sectors are what
  // t1.wav has after INDEX 01.
  Check({{1, 2352, 0, 0, 75}, {1, 2352, 44 + 30 * 2352, 75 + 75 + 30 + 5, 45}});
  // No sound was moved to another track, so there is nothing to note.
  EXPECT_TRUE(layout->notes.empty());
  EXPECT_EQ(layout->tracks[1].pregapStored, 75 + 30 + 5);
  std::vector<LayoutPiece> gap = TrackGapPieces(*layout, 1);
  ASSERT_EQ(gap.size(), 3u);
  EXPECT_EQ(gap[0].filePath, dir.File("one.bin"));
  EXPECT_EQ(gap[0].fileOffset, 75u * 2352);
  EXPECT_EQ(gap[0].sectors, 75);
  EXPECT_EQ(gap[1].filePath, dir.File("t1.wav"));
  // The WAV's header is skipped, so this piece starts at its first sample.
  EXPECT_EQ(gap[1].fileOffset, 44u);
  EXPECT_EQ(gap[1].sectors, 30);
  // An empty file path marks silence that no file stores.
  EXPECT_EQ(gap[2].filePath, "");
  EXPECT_EQ(gap[2].sectors, 5);
  // For an image the same gap runs on at the end of track 1.
  ASSERT_EQ(ReadCueSheet(dir.File("disc.cue").c_str(), layout.get()), ReadResult::Ok);
  // Track 1 now takes all 110 sectors of the gap, the PREGAP silence included, and grows from 75
  // to 185. Track 2's address is the same in both readings.
  Check({{1, 2352, 0, 0, 185}, {1, 2352, 44 + 30 * 2352, 185, 45}});
  EXPECT_EQ(layout->tracks[1].pregapStored, 0);
}

// Sound before track 1's INDEX 01 (a hidden track) has no place in an image:
// refused unless the caller lets it go, and the addresses stay the sheet's.
TEST_F(CueTest, HiddenTrackBeforeTrackOne) {
  WriteFileBytes(dir.File("one.bin"), Sound(150));
  const char* sheet = "FILE one.bin BINARY\nTRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:00:30\n";
  // No file list is given, as Read would replace one.bin with zeros and the gap would no longer
  // hold sound.
  ASSERT_EQ(Read(sheet), 0);
  EXPECT_EQ(layout->refusalReason, kSheetHiddenAudio);
  EXPECT_EQ(layout->refusalCount, 30);
  // The refusal names the TRACK line, not the INDEX line that opens the gap.
  EXPECT_EQ(layout->refusalLine, 2);
  ASSERT_EQ(ReadCueSheet(path.c_str(), layout.get(), kReadDropHiddenAudio), ReadResult::Ok);
  // The 30 sectors are dropped but still counted, so the track starts at 30 and not at 0.
  Check({{1, 2352, 30 * 2352, 30, 120}});
  ASSERT_EQ(layout->notes.size(), 1u);
  EXPECT_EQ(layout->notes[0].kind, kNoteHiddenAudio);
  Bytes quiet = Sound(0, 30), rest = Sound(120);
  quiet.insert(quiet.end(), rest.begin(), rest.end());
  WriteFileBytes(dir.File("one.bin"), quiet);  // now silent before INDEX 01
  // Silence before INDEX 01 loses nothing, so the same sheet is accepted without the flag and
  // gives the same track.
  ASSERT_EQ(Read(sheet), 1);
  Check({{1, 2352, 30 * 2352, 30, 120}});
}

// WAV files as tools write them: the format in any chunk order, the
// extensible format; anything but CD audio is refused, naming the line.
TEST_F(CueTest, WaveFiles) {
  Bytes list = {'L', 'I', 'S', 'T', 5, 0, 0, 0, 'I', 'N', 'F', 'O', 'x', 0};  // odd size: a pad byte follows
  WriteFileBytes(dir.File("ext.wav"), Wav(Sound(10), true, list));
  ASSERT_EQ(Read("FILE ext.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"), 1);
  // The samples follow 12 bytes of RIFF header, 14 of the LIST chunk with its pad byte, 8 + 40 of
  // the format chunk and 8 of the data header, 82 in all. A reader that missed the pad byte would
  // look for the next chunk one byte early.
  Check({{1, 2352, 12 + 14 + 8 + 40 + 8, 0, 10}});
  if (!Sh(dir, "sox -n -r 44100 -b 16 -c 2 cd.wav synth 1 sine 440")) GTEST_SKIP() << "sox is not installed";
  ASSERT_EQ(Read("FILE cd.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"), 1);
  EXPECT_EQ(layout->tracks[0].length, 75);
  // Each format differs from CD audio in one property, so each check is met alone.
  const std::pair<const char*, const char*> bad[] = {{"mono", "-r 44100 -b 16 -c 1"},
                                                     {"8-bit", "-r 44100 -b 8 -c 2"},
                                                     {"48 kHz", "-r 48000 -b 16 -c 2"},
                                                     {"24-bit", "-r 44100 -b 24 -c 2"}};
  for (const auto& [name, format] : bad) {
    ASSERT_TRUE(Sh(dir, std::string("sox -n ") + format + " x.wav synth 1 sine 440")) << name;
    EXPECT_EQ(Read("REM x\nFILE x.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"), 0) << name;
    EXPECT_EQ(layout->refusalReason, kSheetAudioFormat) << name;
    EXPECT_EQ(layout->refusalLine, 2) << name;
    EXPECT_EQ(layout->refusalName, "x.wav") << name;
  }
  // The file is the good one from above, so only the type word can be the cause.
  EXPECT_EQ(Read("FILE cd.wav AIFF\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"), 0);
  EXPECT_EQ(layout->refusalReason, kSheetFileType);
  EXPECT_EQ(layout->refusalName, "AIFF");
}

// Ogg Vorbis files, named OGG or WAVE: their length to the sample from the
// pages (two streams chained play one after the other); anything but CD
// audio is refused, naming the line.
TEST_F(CueTest, OggFiles) {
  // 0.92 seconds are 40572 samples or 162288 bytes, exactly 69 sectors. Two chained streams must
  // then give exactly 138, with no part sector to blur the sum.
  if (!Sh(dir,
          "sox -n -r 44100 -b 16 -c 2 a.wav synth 0.92 sine 440 && oggenc -Q a.wav -o a.ogg && "
          "cat a.ogg a.ogg > twice.ogg && sox -n -r 44100 -b 16 -c 1 m.wav synth 0.1 sine 440 && "
          "oggenc -Q m.wav -o mono.ogg && sox -n -r 22050 -b 16 -c 2 l.wav synth 0.1 sine 440 && "
          "oggenc -Q l.wav -o low.ogg"))
    GTEST_SKIP() << "sox or oggenc is not installed";
  const struct {
    const char* file;
    const char* type;
    int64_t bytes;  // of decoded PCM, in a.wav's samples; 0: refused
  } cases[] = {{"a.ogg", "OGG", 1},    {"a.ogg", "WAVE", 1},   {"twice.ogg", "OGG", 2},
               {"mono.ogg", "OGG", 0}, {"low.ogg", "WAVE", 0}, {"a.wav", "OGG", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.type);
    int read =
        Read(std::string("REM\nFILE ") + c.file + " " + c.type + "\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    EXPECT_EQ(read, c.bytes ? 1 : 0);
    if (!c.bytes) {
      EXPECT_EQ(layout->refusalReason, kSheetAudioFormat);
      EXPECT_EQ(layout->refusalLine, 2);
      continue;
    }
    EXPECT_EQ(layout->tracks[0].coding, kCodingOgg);
    // The 44 bytes of a.wav's header are taken off to get its PCM size, which the decoded length
    // must match to the sector.
    EXPECT_EQ(layout->tracks[0].length, c.bytes * (FileSize(dir.File("a.wav").c_str()) - 44) / 2352);
  }
}

// Names: sub-folders in either separator form, Shift-JIS names (whose
// second bytes may be 0x5C) as written or renamed to UTF-8, and only ever
// beside the sheet, never in the current folder.
TEST_F(CueTest, FileNames) {
  std::filesystem::create_directories(dir.File("images"));
  WriteFileBytes(dir.File("images/game.bin"), Bytes(20 * 2352));
  // In the C++ source four backslashes are two in the sheet, so a doubled separator has to work as
  // well. The last name differs in case too, and each must lead to the path as it is on disk.
  for (const char* name : {"images/game.bin", "images\\\\game.bin", "IMAGES\\\\GAME.BIN"}) {
    ASSERT_EQ(Read(std::string("FILE \"") + name + "\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"), 1)
        << name;
    EXPECT_EQ(std::string(layout->tracks[0].filePath), dir.File("images/game.bin")) << name;
  }
  // Cutting this name at its last 0x5C byte would leave only ".bin", so the reader must not take
  // these bytes for separators.
  const std::string so = "\x83\x5C\x95\x5C";  // ソ表 in Shift-JIS: both second bytes are "\"
  const std::string sheet = "FILE \"" + so + ".bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n";
  WriteFileBytes(dir.File(so + ".bin"), Bytes(10 * 2352));
  ASSERT_EQ(Read(sheet), 1) << "named as written";
  EXPECT_EQ(std::string(layout->tracks[0].filePath), dir.File(so + ".bin"));
  std::filesystem::rename(dir.File(so + ".bin"), dir.File("ソ表.bin"));
  ASSERT_EQ(Read(sheet), 1) << "renamed to UTF-8";
  EXPECT_EQ(std::string(layout->tracks[0].filePath), dir.File("ソ表.bin"));

  // The current folder holds a file of the same name: the sheet's folder wins,
  // and a file only the current folder holds is not found.
  TempDir elsewhere;
  WriteFileBytes(elsewhere.File("game.bin"), Bytes(5 * 2352));
  WriteFileBytes(elsewhere.File("other.bin"), Bytes(5 * 2352));
  WriteFileBytes(dir.File("game.bin"), Bytes(7 * 2352));
  char here[4096];
  ASSERT_TRUE(getcwd(here, sizeof here));
  // The current folder belongs to the whole process. Until it is set back the results are only
  // stored, because a failing ASSERT in between would leave the test with the wrong folder for
  // those after it.
  ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);
  int found = Read("FILE game.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
  // Taken now, as the next Read replaces the layout.
  int length = layout->tracks[0].length;
  int other = Read("FILE other.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(found, 1);
  // The lengths tell the files apart: 7 sectors beside the sheet, 5 in the current folder.
  EXPECT_EQ(length, 7);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(layout->refusalReason, kSheetFileMissing);
}

// A sheet reads files in its folder and below only: a name with folders
// outside it (absolute, or climbing above it) is tried by its last part
// beside the sheet, and else refused naming the line; "sub/../" stays.
TEST_F(CueTest, FilesOutsideTheSheetsFolderAreNotRead) {
  TempDir outside;
  WriteFileBytes(outside.File("x.bin"), Bytes(5 * 2352));
  std::filesystem::create_directories(dir.File("sub"));
  // The temporary folder's own name behind "../" gives a relative path that climbs out of the
  // sheet's folder.
  const std::string up = "../" + std::filesystem::path(outside.path()).filename().string() + "/x.bin";
  for (const std::string& name : {outside.File("x.bin"), up, std::string("/etc/passwd")}) {
    // Nothing beside the sheet has the last part of these names yet, so the fallback finds no file
    // either.
    EXPECT_EQ(Read("REM\nFILE \"" + name + "\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"), 0) << name;
    EXPECT_EQ(layout->refusalReason, kSheetFileOutside) << name;
    EXPECT_EQ(layout->refusalLine, 2) << name;
    EXPECT_EQ(layout->refusalName, name);
  }
  // Now the last part does match a file beside the sheet. It has 7 sectors and the one outside has
  // 5, so the length shows which was read.
  WriteFileBytes(dir.File("x.bin"), Bytes(7 * 2352));
  for (const std::string& name : {outside.File("x.bin"), up, std::string("sub/../x.bin")}) {
    ASSERT_EQ(Read("FILE \"" + name + "\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"), 1) << name;
    // The files are compared, not the path texts, since "sub/../x.bin" and "x.bin" are two
    // spellings of one file.
    EXPECT_TRUE(std::filesystem::equivalent(layout->tracks[0].filePath, dir.File("x.bin"))) << name;
    EXPECT_EQ(layout->tracks[0].length, 7) << name;
  }
}

// A refused sheet names the line and why.
TEST_F(CueTest, RefusalsNameTheLine) {
  WriteFileBytes(dir.File("a.bin"), Bytes(100 * 2352));
  WriteFileBytes(dir.File("b.bin"), Sound(100));
  const struct {
    const char* name;
    const char* sheet;
    // The line is that of the statement at fault, so a track with no INDEX 01 is named by its
    // TRACK line. A track of 0 means it is not checked. Among the sheets, 02:00:00 is sector 9000
    // in a file of 100, and a second track at 10 would lie before the first at 75.
    int line, reason, track;
  } cases[] = {
      {"missing file", "REM\nFILE none.bin BINARY\n", 2, kSheetFileMissing, 0},
      {"track number", "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 03 AUDIO\n", 4,
       kSheetTrackNumber, 3},
      {"track type", "FILE a.bin BINARY\nTRACK 01 MODE3\n", 2, kSheetTrackType, 1},
      {"a word after the track type", "FILE a.bin BINARY\nTRACK 01 AUDIO junk\n", 2, kSheetSyntax, 1},
      {"no INDEX 01", "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n", 4,
       kSheetNoIndex1, 2},
      {"past the end",
       "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 02:00:00\n", 5,
       kSheetPastEnd, 2},
      {"backwards",
       "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:01:00\nTRACK 02 AUDIO\nINDEX 01 00:00:10\n", 5,
       kSheetBackwards, 2},
      {"a bad time", "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:60:00\n", 3, kSheetSyntax, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.sheet), 0) << c.name;
    EXPECT_EQ(layout->refusal, kRefusedSheet) << c.name;
    EXPECT_EQ(layout->refusalLine, c.line) << c.name;
    EXPECT_EQ(layout->refusalReason, c.reason) << c.name;
    if (c.track) {
      EXPECT_EQ(layout->refusalTrack, c.track) << c.name;
    }
  }
}

// A track's data from several files: a FILE without marks continues the
// track before it, and so does the start of a file before its first mark.
TEST_F(CueTest, TrackFromSeveralFiles) {
  WriteFileBytes(dir.File("a.bin"), Bytes(10 * 2352));
  WriteFileBytes(dir.File("b.bin"), Bytes(5 * 2352));
  WriteFileBytes(dir.File("t1.wav"), Wav(Sound(75)));
  WriteFileBytes(dir.File("t2.wav"), Wav(Sound(75)));
  ASSERT_EQ(Read("FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nFILE b.bin BINARY\n"
                 "FILE t1.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nFILE t2.wav WAVE\nTRACK 03 AUDIO\n"
                 "INDEX 01 00:00:50\n"),
            1)
      << layout->refusalReason << " line " << layout->refusalLine;
  // Track 1 has 10 + 5 sectors. Track 2 has all 75 of t1.wav and the 50 of t2.wav before its mark,
  // so 125 from sector 15. Track 3 starts at 140 with the last 25.
  Check({{2, 2352, 0, 0, 15}, {1, 2352, 44, 15, 125}, {1, 2352, 44 + 50 * 2352, 140, 25}});
  using P = std::vector<std::pair<std::string, int64_t>>;
  auto pieces = [&](int track) {
    P out;
    for (const LayoutPiece& q : TrackPieces(*layout, track)) out.push_back({q.filePath, q.sectors});
    return out;
  };
  EXPECT_EQ(pieces(0), (P{{dir.File("a.bin"), 10}, {dir.File("b.bin"), 5}}));
  EXPECT_EQ(pieces(1), (P{{dir.File("t1.wav"), 75}, {dir.File("t2.wav"), 50}}));
  EXPECT_EQ(pieces(2), (P{{dir.File("t2.wav"), 25}}));
  // The piece that continues a track starts after the header of its own WAV, or 44 bytes of header
  // would be played as sound.
  EXPECT_EQ(TrackPieces(*layout, 1)[1].fileOffset, 44u);
}

// MP3 files (made by lame) count their decoded audio, the encoder's delay
// and padding left out; an MP3 named WAVE is read as MP3 too.
TEST_F(CueTest, Mp3Files) {
  if (!Sh(dir,
          "sox -n -r 44100 -b 16 -c 2 a.wav synth 1 sine 440 && lame --quiet -b 128 a.wav a.mp3 && "
          "sox -n -r 44100 -b 16 -c 1 b.wav synth 2 sine 660 && lame --quiet -V 4 b.wav b.mp3"))
    GTEST_SKIP() << "sox or lame is not installed";
  ASSERT_EQ(Read("FILE a.mp3 MP3\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE b.mp3 WAVE\nTRACK 02 AUDIO\n"
                 "INDEX 01 00:00:00\nTRACK 03 AUDIO\nINDEX 01 00:01:30\n"),
            1)
      << layout->refusalReason << " line " << layout->refusalLine;
  // The offset counts bytes of decoded audio, not of the MP3, and has no header in it. The 2
  // seconds of b.mp3 are 150 sectors, split at 00:01:30 into 105 and 45. The file is mono, which
  // is accepted here although a mono WAV or Ogg file is refused.
  Check({{1, 2352, 0, 0, 75}, {1, 2352, 0, 75, 105}, {1, 2352, 105 * 2352, 180, 45}});
  for (int i = 0; i < 3; i++) EXPECT_EQ(layout->tracks[i].coding, kCodingMp3) << i;
  // Only blanks, so there is no MP3 frame to find, whatever the file's name says.
  WriteFileBytes(dir.File("none.mp3"), Bytes(4000, 0x20));
  EXPECT_EQ(Read("FILE none.mp3 MP3\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"), 0);
  EXPECT_EQ(layout->refusalReason, kSheetAudioFormat);
  // The file itself is good, but decoded sound cannot supply data sectors, so the track type
  // causes the refusal.
  EXPECT_EQ(Read("FILE a.mp3 MP3\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"), 0) << "MP3 data sectors";
  EXPECT_EQ(layout->refusalReason, kSheetAudioFormat);
}

}  // namespace
