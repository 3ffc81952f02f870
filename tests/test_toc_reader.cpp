// TOC sheets over the shared fixtures' sectors. Where Debian's toc2cue reads
// a sheet, its CUE sheet read by our CUE reader must give the same tracks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "disc_layout.h"
#include "foreign_images.h"
#include "test_files.h"

namespace {

class TocTest : public ::testing::Test {
 protected:
  TocTest() {
    Bytes data = ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin"));   // 302 raw mode-1 sectors
    Bytes audio = ReadFileBytes(TestDataPath("cue/libcdio/cdda.bin"));  // 302 audio sectors
    WriteFileBytes(dir.File("data.bin"), data);
    WriteFileBytes(dir.File("audio.bin"), audio);
    WriteFileBytes(dir.File("audio.cdr"), SwapSamples(audio));
    Bytes disc = data;
    disc.insert(disc.end(), audio.begin(), audio.end());
    WriteFileBytes(dir.File("disc.bin"), disc);
    WriteFileBytes(dir.File("c.iso"), ReadFileBytes(TestDataPath("libcdio/copying.iso")));
  }
  int Read(const std::string& sheet, DiscLayout* into = nullptr) {
    WriteFileBytes(dir.File("disc.toc"), Bytes(sheet.begin(), sheet.end()));
    return ReadTocSheet(dir.File("disc.toc").c_str(), into ? into : layout.get());
  }
  int ReadCue(const std::string& sheet) {
    WriteFileBytes(dir.File("disc.cue"), Bytes(sheet.begin(), sheet.end()));
    return ReadCueSheet(dir.File("disc.cue").c_str(), cue.get());
  }
  TempDir dir;
  std::unique_ptr<DiscLayout> layout = std::make_unique<DiscLayout>();
  std::unique_ptr<DiscLayout> cue = std::make_unique<DiscLayout>();
};

bool HaveToc2Cue() { return system("command -v toc2cue >/dev/null 2>&1") == 0; }

// Sheets of the form cdrdao writes when it reads a disc, so toc2cue converts them.
TEST_F(TocTest, SameTracksAsToc2CueSheets) {
  struct Case {
    const char* name;
    const char* sheet;
    std::vector<int> starts, lengths;
  } cases[] = {
      {"data, then audio with a stored pregap",
       "CD_ROM\n// Track 1\nTRACK MODE1_RAW\nNO COPY\nDATAFILE \"disc.bin\" 00:04:02 // length in bytes: 710304\n"
       "// Track 2\nTRACK AUDIO\nNO COPY\nNO PRE_EMPHASIS\nTWO_CHANNEL_AUDIO\n"
       "FILE \"disc.bin\" #710304 0 \nSTART 00:02:00\n",
       {0, 452}, {302, 152}},
      {"audio tracks cut from one file, lengths in MSF",
       "CD_DA\nTRACK AUDIO\nFILE \"audio.cdr\" 0 00:01:00\nTRACK AUDIO\nFILE \"audio.cdr\" 00:01:00 00:01:00\n"
       "START 00:00:30\nTRACK AUDIO\nFILE \"audio.cdr\" 00:02:00 00:02:02\n",
       {0, 105, 150}, {75, 45, 152}},
      {"a 2048-byte data file", "CD_ROM\nTRACK MODE1\nDATAFILE \"c.iso\"\n", {0}, {64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Read(c.sheet), 1);
    ASSERT_EQ(layout->trackCount, int(c.starts.size()));
    for (int i = 0; i < layout->trackCount; i++) {
      EXPECT_EQ(layout->tracks[i].start, c.starts[size_t(i)]) << i;
      EXPECT_EQ(layout->tracks[i].length, c.lengths[size_t(i)]) << i;
      EXPECT_EQ(layout->tracks[i].bigEndianSamples, layout->tracks[i].kind == kLayoutAudio) << i;
      layout->tracks[i].bigEndianSamples = 0;  // toc2cue keeps the file's byte order
    }
    if (!HaveToc2Cue()) continue;
    std::string cmd = "cd '" + dir.path() + "' && toc2cue disc.toc theirs.cue >/dev/null 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0);
    ASSERT_EQ(ReadCueSheet(dir.File("theirs.cue").c_str(), cue.get()), 1);
    EXPECT_EQ(LayoutDifferences(*layout, *cue), "");
  }
}

// One disc written as CUE/BIN with little-endian audio and as TOC sheets over
// a data file and a big-endian raw audio file, in the forms a sheet may take.
TEST_F(TocTest, SameTracksAsTheCueOfTheSameDisc) {
  ASSERT_EQ(ReadCue("FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                    "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n"),
            1);
  const char* sheets[] = {
      "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"data.bin\"\nTRACK AUDIO\nSILENCE 00:02:00\nSTART\nFILE \"audio.cdr\" 0\n",
      "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"data.bin\" #0 710304\nTRACK AUDIO\nPREGAP 0:2:0\nAUDIOFILE \"audio.cdr\" 0 0\n",
      "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"data.bin\"\nZERO 00:02:00 // post-gap\nTRACK AUDIO\n"
      "FILE \"AUDIO.CDR\" 0 177576\n",
      "CD_ROM_XA CATALOG \"0000000000000\" CD_TEXT { LANGUAGE_MAP { 0 : EN } LANGUAGE 0 { TITLE \"a \\\"b\\\" }\" "
      "TOC_INFO1 { 0, 1, 2 } } }\nTRACK MODE1_RAW DATAFILE \"data.bin\"\nTRACK AUDIO ISRC \"DEXXX9800001\" "
      "CD_TEXT { LANGUAGE 0 { TITLE \"x\" } }\nPREGAP 00:02:00 FILE \"audio.cdr\" 0 INDEX 00:01:00\n",
  };
  for (const char* sheet : sheets) {
    SCOPED_TRACE(sheet);
    ASSERT_EQ(Read(sheet), 1);
    EXPECT_EQ(LayoutDifferences(*layout, *cue), "");
  }
}

TEST_F(TocTest, WaveFilesKeepTheirByteOrder) {
  Bytes audio = ReadFileBytes(dir.File("audio.bin"));
  Bytes wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,
               0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  for (int i = 0; i < 4; i++) wav[40 + size_t(i)] = uint8_t(audio.size() >> (8 * i));
  wav.insert(wav.end(), audio.begin(), audio.end());
  WriteFileBytes(dir.File("t.wav"), wav);
  ASSERT_EQ(Read("CD_DA\nTRACK AUDIO\nFILE \"t.wav\" 0\n"), 1);
  ASSERT_EQ(ReadCue("FILE audio.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"), 1);
  EXPECT_EQ(layout->tracks[0].fileOffset, 44u);
  EXPECT_EQ(layout->tracks[0].bigEndianSamples, 0);
  EXPECT_EQ(LayoutDifferences(*layout, *cue), "");
}

TEST_F(TocTest, SubChannelAndModeTwoSectorSizes) {
  const std::pair<const char*, uint32_t> modes[] = {
      {"MODE1_RAW RW_RAW", 2448}, {"AUDIO RW", 2448},        {"MODE2", 2336},
      {"MODE2_FORM1", 2048},      {"MODE2_FORM2", 2324},     {"MODE2_FORM_MIX", 2336},
      {"MODE2_RAW", 2352},        {"MODE1 RW", 2048 + 96},
  };
  for (const auto& [mode, size] : modes) {
    ASSERT_EQ(Read(std::string("TRACK ") + mode + "\nDATAFILE \"disc.bin\" 00:02:00\n"), 1) << mode;
    EXPECT_EQ(layout->tracks[0].sectorSize, size) << mode;
    EXPECT_EQ(layout->tracks[0].length, 150) << mode;
    EXPECT_EQ(layout->tracks[0].kind, std::string(mode).substr(0, 5) == "MODE2" ? kLayoutMode2
                                      : std::string(mode).substr(0, 5) == "AUDIO" ? kLayoutAudio
                                                                                  : kLayoutMode1);
  }
}

TEST_F(TocTest, Refusals) {
  ASSERT_EQ(mkfifo(dir.File("pipe.bin").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("folder.bin"));
  const std::pair<const char*, const char*> cases[] = {
      {"missing file", "TRACK MODE1_RAW\nDATAFILE \"none.bin\"\n"},
      {"a FIFO", "TRACK MODE1_RAW\nDATAFILE \"pipe.bin\" 00:00:10\n"},
      {"a folder", "TRACK MODE1_RAW\nDATAFILE \"folder.bin\"\n"},
      {"unknown keyword", "TRACK MODE1_RAW\nDATAFILE \"data.bin\"\nBOGUS\n"},
      {"unknown mode", "TRACK MODE3\nDATAFILE \"data.bin\"\n"},
      {"FIFO statement", "TRACK AUDIO\nFIFO \"x\" 100\n"},
      {"no track", "CD_DA\n"},
      {"statement before TRACK", "DATAFILE \"data.bin\"\n"},
      {"unclosed string", "TRACK MODE1_RAW\nDATAFILE \"data.bin\n"},
      {"unclosed CD-TEXT block", "CD_TEXT { LANGUAGE 0 {\nTRACK MODE1_RAW\nDATAFILE \"data.bin\"\n"},
      {"offset past the end", "TRACK MODE1_RAW\nDATAFILE \"data.bin\" #9999999\n"},
      {"length past the end", "TRACK MODE1_RAW\nDATAFILE \"data.bin\" 00:04:03\n"},
      {"two files in one track", "TRACK AUDIO\nFILE \"audio.bin\" 0 00:01:00\nFILE \"disc.bin\" 0 00:01:00\n"},
      {"silence inside the track", "TRACK AUDIO\nSILENCE 00:00:10\nFILE \"audio.bin\" 0\n"},
      {"START past the data", "TRACK AUDIO\nFILE \"audio.bin\" 0\nSTART 00:05:00\n"},
      {"PREGAP and START", "TRACK AUDIO\nPREGAP 00:02:00\nFILE \"audio.bin\" 0\nSTART\n"},
      {"a track without data", "TRACK AUDIO\nSILENCE 00:02:00\n"},
  };
  for (const auto& [name, sheet] : cases) EXPECT_EQ(Read(sheet), 0) << name;
  EXPECT_EQ(Read(std::string("TRACK\0AUDIO", 11)), 0) << "binary bytes";
  std::string many;
  for (int i = 0; i < 100; i++) many += "TRACK AUDIO\nFILE \"audio.bin\" 0 00:00:01\n";
  EXPECT_EQ(Read(many), 0) << "a 100th track";
  EXPECT_EQ(ReadTocSheet(dir.File("none.toc").c_str(), layout.get()), 0);
  EXPECT_EQ(ReadTocSheet(dir.File("pipe.bin").c_str(), layout.get()), 0) << "a FIFO as the sheet";
}

}  // namespace
