#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "byte_io.h"
#include "disc_layout.h"
#include "image_builder.h"
#include "test_files.h"

namespace {

struct Expect {
  int kind;
  uint32_t sectorSize;
  uint64_t fileOffset;
  int start, length;
};

class CueTest : public ::testing::Test {
 protected:
  // Writes the sheet and the named files (sizes in bytes) into the folder and reads it.
  int Read(const std::string& sheet, const std::vector<std::pair<std::string, size_t>>& files = {}) {
    for (const auto& [name, size] : files) {  // sparse: only the size matters here
      WriteFileBytes(dir.File(name), Bytes());
      std::filesystem::resize_file(dir.File(name), size);
    }
    WriteFileBytes(dir.File("disc.cue"), Bytes(sheet.begin(), sheet.end()));
    path = dir.File("disc.cue");
    return ReadCueSheet(path.c_str(), layout.get());
  }
  void Check(const std::vector<Expect>& tracks) {
    ASSERT_EQ(layout->trackCount, int(tracks.size()));
    for (size_t i = 0; i < tracks.size(); i++) {
      const LayoutTrack& t = layout->tracks[i];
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

TEST_F(CueTest, SingleFileWithStoredPregap) {
  const char* sheet =
      "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n    INDEX 00 10:00:00\n    INDEX 01 10:02:00\n";
  ASSERT_EQ(Read(sheet, {{"disc.bin", 50000 * 2352}}), 1);
  Check({{2, 2352, 0, 0, 45000}, {1, 2352, 45150ull * 2352, 45150, 4850}});
  EXPECT_EQ(std::string(layout->tracks[1].filePath), dir.File("disc.bin"));
  EXPECT_EQ(layout->imagePath, path);
}

TEST_F(CueTest, WithoutIndex00) {
  const char* sheet =
      "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n    INDEX 01 10:02:00\n";
  ASSERT_EQ(Read(sheet, {{"disc.bin", 50000 * 2352}}), 1);
  Check({{2, 2352, 0, 0, 45150}, {1, 2352, 45150ull * 2352, 45150, 4850}});
}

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
  Check({{4, 2336, 0, 0, 300}, {4, 2336, 450ull * 2336, 450, 550}});
}

TEST_F(CueTest, OneFilePerTrackAndPregap) {
  const char* sheet =
      "FILE a.bin BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
      "FILE b.bin BINARY\n TRACK 02 AUDIO\n  PREGAP 00:02:00\n  INDEX 01 00:00:00\n"
      "FILE c.bin BINARY\n TRACK 03 AUDIO\n  INDEX 01 00:00:00\n";
  ASSERT_EQ(Read(sheet, {{"a.bin", 1000 * 2352}, {"b.bin", 500 * 2352}, {"c.bin", 700 * 2352}}), 1);
  Check({{2, 2352, 0, 0, 1000}, {1, 2352, 0, 1150, 500}, {1, 2352, 0, 1650, 700}});
}

TEST_F(CueTest, WordsAndKeywords) {
  const char* sheet =
      "file \"my disc (1).bin\" binary\r\n track 01 audio\r\n  index 01 00:00:00\r\n"
      "  TITLE \"ignored\"\r\n  FLAGS DCP\r\nREM anything\r\n";
  ASSERT_EQ(Read(sheet, {{"my disc (1).bin", 10 * 2352}}), 1);
  Check({{1, 2352, 0, 0, 10}});
  std::vector<std::string> words;
  EXPECT_EQ(SplitCueLine("  file a\"b c\"d \"\" x", &words), 4);
  EXPECT_EQ(words, (std::vector<std::string>{"FILE", "ab cd", "", "x"}));
}

TEST_F(CueTest, FileNamesFromOtherSystems) {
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
  for (int i = 1; i <= 100; i++) many += "TRACK " + std::to_string(i) + " AUDIO\nINDEX 01 00:00:" + "00\n";
  EXPECT_EQ(Read(many, {{"a.bin", 2352}}), 0) << "a 100th track";
  EXPECT_EQ(layout->trackCount, 99);
  EXPECT_EQ(ReadCueSheet(dir.File("none.cue").c_str(), layout.get()), 0);
  EXPECT_EQ(Read("TRACK 01 AUDIO\nREM no file yet\n"), 1) << "a TRACK before any FILE is ignored";
  EXPECT_EQ(layout->trackCount, 0);
}

// A FIFO would block the reader for ever and a folder has no length to
// measure tracks by: both are refused, named in a sheet or as the sheet.
TEST_F(CueTest, OnlyRegularFilesAreRead) {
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
  for (const auto& [name, sheet] : sheets) EXPECT_EQ(ResultWithin(10, [&] { return Read(sheet); }), 0) << name;
  std::string fifo = dir.File("fifo.cue");
  EXPECT_EQ(ResultWithin(10, [&] { return ReadCueSheet(fifo.c_str(), layout.get()); }), 0) << "the sheet a FIFO";
  std::string folder = dir.File("folder.bin");
  EXPECT_EQ(ResultWithin(10, [&] { return ReadCueSheet(folder.c_str(), layout.get()); }), 0) << "the sheet a folder";
}

TEST_F(CueTest, LongLinesAreReadInPieces) {
  std::string sheet = "REM " + std::string(600, 'x') + " TRACK 01 AUDIO\nFILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
  ASSERT_EQ(Read(sheet, {{"a.bin", 2352 * 4}}), 1);
  EXPECT_EQ(layout->trackCount, 1);
}

// ---- real sheets

std::string Copied(const TempDir& dir, const std::string& from) {
  std::string to = dir.File(std::filesystem::path(from).filename());
  std::filesystem::copy_file(from, to);
  return to;
}

TEST_F(CueTest, RealSheets) {
  std::string isoCue = TestDataPath("libcdio/isofs-m1.cue");
  ASSERT_EQ(ReadCueSheet(isoCue.c_str(), layout.get()), 1) << "FILE says ISOFS-M1.BIN for isofs-m1.bin";
  Check({{2, 2352, 0, 0, 302}});
  EXPECT_EQ(std::string(layout->tracks[0].filePath), TestDataPath("libcdio/isofs-m1.bin"));

  std::string cdda = TestDataPath("cue/libcdio/cdda.cue");
  ASSERT_EQ(ReadCueSheet(cdda.c_str(), layout.get()), 1);
  Check({{1, 2352, 0, 0, 302}});

  EXPECT_EQ(ReadCueSheet(TestDataPath("cue/libcdio/p1.cue").c_str(), layout.get()), 0) << "BOING.BIN is missing";

  struct {
    const char* sheet;
    int ok, start;
  } bad[] = {{"bad-cat1.cue", 1, 0}, {"bad-cat2.cue", 1, 0}, {"bad-cat3.cue", 1, 0}, {"bad-mode1.cue", 0, 0},
             {"bad-msf-1.cue", 1, 10}, {"bad-msf-2.cue", 1, 6750}, {"bad-msf-3.cue", 1, 0}};
  for (const auto& b : bad) {
    std::string p = TestDataPath(std::string("cue/libcdio/") + b.sheet);
    EXPECT_EQ(ReadCueSheet(p.c_str(), layout.get()), b.ok) << b.sheet;
    if (b.ok) {
      EXPECT_EQ(layout->tracks[0].start, b.start) << b.sheet;
    }
  }

  // Several FILE lines, one of them with blanks and parentheses; the later files are empty.
  std::string cs = TestDataPath("cue/flycast/d/cs.cue");
  ASSERT_EQ(ReadCueSheet(cs.c_str(), layout.get()), 1);
  Check({{2, 2352, 0, 0, 300}, {1, 2352, 150 * 2352, 450, -150}, {2, 2352, 0, 300, 0}});
  EXPECT_EQ(ReadCueSheet(TestDataPath("cue/flycast/d/audio.cue").c_str(), layout.get()), 0) << "TRACK 02 twice";
  ASSERT_EQ(ReadCueSheet(TestDataPath("cue/flycast/e/cs.cue").c_str(), layout.get()), 1);
  EXPECT_EQ(layout->trackCount, 2);
  EXPECT_EQ(layout->tracks[1].kind, kLayoutMode2);
}

// The sectors our layout points at are those Debian's bchunk extracts.
TEST_F(CueTest, SameSectorsAsBchunk) {
  if (system("command -v bchunk >/dev/null 2>&1") != 0) GTEST_SKIP() << "bchunk is not installed";
  std::string bin = Copied(dir, TestDataPath("libcdio/isofs-m1.bin"));
  std::string cue = dir.File("isofs-m1.cue");
  std::string text = "FILE \"isofs-m1.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
  WriteFileBytes(cue, Bytes(text.begin(), text.end()));
  std::string cmd = "cd '" + dir.path() + "' && bchunk isofs-m1.bin isofs-m1.cue out >/dev/null 2>&1";
  ASSERT_EQ(system(cmd.c_str()), 0);
  Bytes extracted = ReadFileBytes(dir.File("out01.iso"));
  ASSERT_EQ(ReadCueSheet(cue.c_str(), layout.get()), 1);
  const LayoutTrack& t = layout->tracks[0];
  Bytes all = ReadFileBytes(bin), ours;
  for (int k = 0; k < t.length; k++) {
    size_t at = size_t(t.fileOffset) + size_t(k) * t.sectorSize + 16;  // mode-1 user data
    ours.insert(ours.end(), all.begin() + at, all.begin() + at + 2048);
  }
  EXPECT_EQ(ours, extracted);
}

}  // namespace
