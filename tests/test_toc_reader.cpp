// TOC sheets over the shared fixtures' sectors. Where Debian's toc2cue reads
// a sheet, its CUE sheet read by our CUE reader must give the same tracks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "disc_layout.h"
#include "foreign_images.h"
#include "test_files.h"

namespace {

// Gives every test a new temporary folder holding the fixture files and two empty layouts, one
// filled from TOC sheets and one from CUE sheets. The sheets are written into the same folder, so
// the bare file names in them resolve to these fixtures. Tests compare the two layouts, or check
// one against sector counts worked out by hand.
class TocTest : public ::testing::Test {
 protected:
  TocTest() {
    Bytes data = ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin"));   // 302 raw mode-1 sectors
    Bytes audio = ReadFileBytes(TestDataPath("cue/libcdio/cdda.bin"));  // 302 audio sectors
    WriteFileBytes(dir.File("data.bin"), data);
    WriteFileBytes(dir.File("audio.bin"), audio);
    WriteFileBytes(dir.File("audio.cdr"), SwapSamples(audio));
    // The audio follows the data directly, so it begins at byte 302 x 2352 = 710304. Sheets below
    // rely on that number as an offset, and on 00:04:02 (4 x 75 + 2 = 302 sectors) as the length
    // of the data.
    Bytes disc = data;
    disc.insert(disc.end(), audio.begin(), audio.end());
    WriteFileBytes(dir.File("disc.bin"), disc);
    WriteFileBytes(dir.File("c.iso"), ReadFileBytes(TestDataPath("libcdio/copying.iso")));
  }
  // Overwrites disc.toc, then reads it into the given layout or the shared one. Unreadable,
  // damaged and unrecognised sheets all come back as 0, so tests that must tell them apart call
  // ReadTocSheet themselves. The layout is left as the reader filled it, which lets a test look at
  // the refusal after a 0.
  int Read(const std::string& sheet, DiscLayout* into = nullptr) {
    WriteFileBytes(dir.File("disc.toc"), Bytes(sheet.begin(), sheet.end()));
    return ReadTocSheet(dir.File("disc.toc").c_str(), into ? into : layout.get()) == ReadResult::Ok;
  }
  int ReadCue(const std::string& sheet) {
    WriteFileBytes(dir.File("disc.cue"), Bytes(sheet.begin(), sheet.end()));
    return ReadCueSheet(dir.File("disc.cue").c_str(), cue.get()) == ReadResult::Ok;
  }
  TempDir dir;
  std::unique_ptr<DiscLayout> layout = std::make_unique<DiscLayout>();
  std::unique_ptr<DiscLayout> cue = std::make_unique<DiscLayout>();
};

bool HaveToc2Cue() {
  // The shell's exit status is 0 when the command is found, so a machine without toc2cue gives
  // false instead of a failed test.
  return system("command -v toc2cue >/dev/null 2>&1") == 0;
}

// Sheets of the form cdrdao writes when it reads a disc, so toc2cue converts them.
TEST_F(TocTest, SameTracksAsToc2CueSheets) {
  // Starts and lengths are in sectors. In the first case the sheet puts START two seconds into
  // track 2, yet 302 and 302 are expected: the gap holds sound and follows a data track, so it
  // begins the audio track instead of being cut off. In the second case track 2 lies at 75 to 150
  // and START adds 30, which gives start 105 and length 45.
  struct Case {
    const char* name;
    const char* sheet;
    std::vector<int> starts, lengths;
  } cases[] = {
      {"data, then audio with a stored pregap",
       "CD_ROM\n// Track 1\nTRACK MODE1_RAW\nNO COPY\nDATAFILE \"disc.bin\" 00:04:02 // length in bytes: "
       "710304\n"
       "// Track 2\nTRACK AUDIO\nNO COPY\nNO PRE_EMPHASIS\nTWO_CHANNEL_AUDIO\n"
       "FILE \"disc.bin\" #710304 0 \nSTART 00:02:00\n",
       {0, 302},
       {302, 302}},
      {"audio tracks cut from one file, lengths in MSF",
       "CD_DA\nTRACK AUDIO\nFILE \"audio.cdr\" 0 00:01:00\nTRACK AUDIO\nFILE \"audio.cdr\" 00:01:00 "
       "00:01:00\n"
       "START 00:00:30\nTRACK AUDIO\nFILE \"audio.cdr\" 00:02:00 00:02:02\n",
       {0, 105, 150},
       {75, 45, 152}},
      {"a 2048-byte data file", "CD_ROM\nTRACK MODE1\nDATAFILE \"c.iso\"\n", {0}, {64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Read(c.sheet), 1);
    ASSERT_EQ(layout->trackCount, int(c.starts.size()));
    for (int i = 0; i < layout->trackCount; i++) {
      EXPECT_EQ(layout->tracks[i].start, c.starts[size_t(i)]) << i;
      EXPECT_EQ(layout->tracks[i].length, c.lengths[size_t(i)]) << i;
      // Raw audio named by a TOC sheet is taken as big-endian, while data tracks must not carry
      // the mark. This has to be checked before the next statement clears it for the comparison
      // with the CUE sheet.
      EXPECT_EQ(layout->tracks[i].bigEndianSamples, layout->tracks[i].kind == kLayoutAudio) << i;
      layout->tracks[i].bigEndianSamples = 0;  // toc2cue keeps the file's byte order
    }
    // Without the tool the fixed numbers above have still been checked; what is left out is the
    // comparison with its output.
    if (!HaveToc2Cue()) continue;
    // The command runs inside the folder, so that disc.toc is found by its bare name and
    // theirs.cue lands beside the files it names.
    std::string cmd = "cd '" + dir.path() + "' && toc2cue disc.toc theirs.cue >/dev/null 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0);
    ASSERT_EQ(ReadCueSheet(dir.File("theirs.cue").c_str(), cue.get()), ReadResult::Ok);
    EXPECT_EQ(LayoutDifferences(*layout, *cue), "");
  }
}

// One disc written as CUE/BIN with little-endian audio and as TOC sheets over
// a data file and a big-endian raw audio file, in the forms a sheet may take.
TEST_F(TocTest, SameTracksAsTheCueOfTheSameDisc) {
  // This CUE layout is the yardstick for the whole test. It is read once, and the loop below
  // compares every TOC sheet with it. Its two-second pregap is not stored in audio.bin, so the
  // sheets have to state 150 sectors that no file holds.
  ASSERT_EQ(
      ReadCue("FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
              "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n"),
      1);
  // The gap is written in turn as SILENCE with START, as PREGAP, as ZERO at the end of the data
  // track, and as PREGAP among catalog, ISRC, CD-TEXT and INDEX entries on shared lines. Lengths
  // vary too: 710304 counts bytes of data, 177576 counts samples (302 x 588), and a length of 0 or
  // none takes the rest of the file. AUDIO.CDR in capitals must still find audio.cdr.
  const char* sheets[] = {
      "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"data.bin\"\nTRACK AUDIO\nSILENCE 00:02:00\nSTART\nFILE "
      "\"audio.cdr\" 0\n",
      "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"data.bin\" #0 710304\nTRACK AUDIO\nPREGAP 0:2:0\nAUDIOFILE "
      "\"audio.cdr\" 0 0\n",
      "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"data.bin\"\nZERO 00:02:00 // post-gap\nTRACK AUDIO\n"
      "FILE \"AUDIO.CDR\" 0 177576\n",
      "CD_ROM_XA CATALOG \"0000000000000\" CD_TEXT { LANGUAGE_MAP { 0 : EN } LANGUAGE 0 { TITLE \"a "
      "\\\"b\\\" }\" "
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
  // A plain 44-byte PCM header: two channels, 44100 Hz (0xAC44), 176400 bytes a second, 16 bits.
  // The four bytes at offset 40 are the data size and are filled in below; the RIFF size at offset
  // 4 stays 0, and the reader has to accept that.
  Bytes wav = {'R', 'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
               ' ', 16,  0,   0,   0,  1, 0,   2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1,
               2,   0,   4,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
  // Stores the size with its lowest byte first, as WAV files do: 710304 is 0x0AD6A0, so the bytes
  // become A0 D6 0A 00.
  for (int i = 0; i < 4; i++) wav[40 + size_t(i)] = uint8_t(audio.size() >> (8 * i));
  wav.insert(wav.end(), audio.begin(), audio.end());
  WriteFileBytes(dir.File("t.wav"), wav);
  ASSERT_EQ(Read("CD_DA\nTRACK AUDIO\nFILE \"t.wav\" 0\n"), 1);
  ASSERT_EQ(ReadCue("FILE audio.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"), 1);
  // The samples begin behind the header. Unlike the raw .cdr file, WAV samples are little-endian,
  // so the track must not be marked for swapping. The layouts name different files, yet the
  // comparison has to come out empty.
  EXPECT_EQ(layout->tracks[0].fileOffset, 44u);
  EXPECT_EQ(layout->tracks[0].bigEndianSamples, 0);
  EXPECT_EQ(LayoutDifferences(*layout, *cue), "");
}

TEST_F(TocTest, SubChannelAndModeTwoSectorSizes) {
  // The size follows from the mode plus its sub-channel word. RW and RW_RAW both add 96 bytes to
  // the main sector: 2352 + 96 = 2448 for raw and audio sectors, 2048 + 96 = 2144 for MODE1.
  const std::pair<const char*, uint32_t> modes[] = {
      {"MODE1_RAW RW_RAW", 2448}, {"AUDIO RW", 2448},       {"MODE2", 2336},     {"MODE2_FORM1", 2048},
      {"MODE2_FORM2", 2324},      {"MODE2_FORM_MIX", 2336}, {"MODE2_RAW", 2352}, {"MODE1 RW", 2048 + 96},
  };
  for (const auto& [mode, size] : modes) {
    // The length is given, so it is 150 sectors whatever the size. The largest size needs 150 x
    // 2448 = 367200 bytes, well inside the 1420608 bytes of disc.bin. These sheets also start at
    // TRACK, so the disc type line may be missing.
    ASSERT_EQ(Read(std::string("TRACK ") + mode + "\nDATAFILE \"disc.bin\" 00:02:00\n"), 1) << mode;
    EXPECT_EQ(layout->tracks[0].sectorSize, size) << mode;
    EXPECT_EQ(layout->tracks[0].length, 150) << mode;
    // The first five letters are enough to decide the kind, since all the MODE2 forms share one
    // kind however large their sectors are.
    EXPECT_EQ(layout->tracks[0].kind, std::string(mode).substr(0, 5) == "MODE2"   ? kLayoutMode2
                                      : std::string(mode).substr(0, 5) == "AUDIO" ? kLayoutAudio
                                                                                  : kLayoutMode1);
  }
}

TEST_F(TocTest, Refusals) {
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here. A reader
  // that opened it like a plain file would hang the test instead of failing it.
  ASSERT_EQ(mkfifo(dir.File("pipe.bin").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("folder.bin"));
  // The limits are passed by as little as one sector: data.bin holds 302, and 00:04:03 asks for
  // 303. START at 00:05:00 is sector 375 of a track with 302. Other sheets name good files and
  // break a rule of the language, such as giving both PREGAP and START.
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
      {"START past the data", "TRACK AUDIO\nFILE \"audio.bin\" 0\nSTART 00:05:00\n"},
      {"PREGAP and START", "TRACK AUDIO\nPREGAP 00:02:00\nFILE \"audio.bin\" 0\nSTART\n"},
      {"a track without data", "TRACK AUDIO\nSILENCE 00:02:00\n"},
  };
  for (const auto& [name, sheet] : cases) EXPECT_EQ(Read(sheet), 0) << name;
  // The length of 11 is passed because a string built from the literal alone would stop at the
  // zero byte and hold just TRACK.
  EXPECT_EQ(Read(std::string("TRACK\0AUDIO", 11)), 0) << "binary bytes";
  std::string many;
  // A CD has at most 99 tracks. Each track here takes a single sector that audio.bin does hold, so
  // the count is the reason for the refusal.
  for (int i = 0; i < 100; i++) many += "TRACK AUDIO\nFILE \"audio.bin\" 0 00:00:01\n";
  EXPECT_EQ(Read(many), 0) << "a 100th track";
  // Files outside the sheet's folder are not read.
  TempDir outside;
  // The file outside is a real copy of data.bin, so it is its place that must get it refused, not
  // its absence or its contents. It is named once by an absolute path and once by climbing out of
  // the sheet's folder.
  WriteFileBytes(outside.File("o.bin"), ReadFileBytes(dir.File("data.bin")));
  for (const std::string& name :
       {outside.File("o.bin"),
        "../" + std::filesystem::path(outside.path()).filename().string() + "/o.bin"}) {
    EXPECT_EQ(Read("CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"" + name + "\"\n"), 0) << name;
    EXPECT_EQ(layout->refusalReason, kSheetFileOutside) << name;
    // Lines count from 1, and DATAFILE stands on the third.
    EXPECT_EQ(layout->refusalLine, 3) << name;
  }
  // These calls check which failure is reported: a sheet that cannot be read as a file is
  // Unreadable, one with a zero byte is NotThisFormat, and text that breaks the sheet's rules is
  // Damaged and names the line.
  EXPECT_EQ(ReadTocSheet(dir.File("none.toc").c_str(), layout.get()), ReadResult::Unreadable);
  EXPECT_EQ(ReadTocSheet(dir.File("pipe.bin").c_str(), layout.get()), ReadResult::Unreadable)
      << "a FIFO as the sheet";
  WriteFileBytes(dir.File("binary.toc"), Bytes{'T', 'R', 0, 'K'});
  EXPECT_EQ(ReadTocSheet(dir.File("binary.toc").c_str(), layout.get()), ReadResult::NotThisFormat);
  WriteFileBytes(dir.File("bad.toc"), Bytes{'T', 'R', 'A', 'C', 'K', ' ', 'X', '\n'});
  EXPECT_EQ(ReadTocSheet(dir.File("bad.toc").c_str(), layout.get()), ReadResult::Damaged);
  EXPECT_EQ(layout->refusal, kRefusedSheet);
  EXPECT_EQ(layout->refusalLine, 1);
}

// Each track's index-1 address and end as cdrdao's show-toc prints them
// ("START  00:06:00(   450)", "END    00:10:00(   750)"); empty when it cannot.
std::vector<std::pair<int, int>> ShowTocAddresses(const TempDir& dir) {
  std::vector<std::pair<int, int>> tracks;
  std::string cmd = "cd '" + dir.path() + "' && cdrdao show-toc disc.toc 2>/dev/null";
  FILE* out = popen(cmd.c_str(), "r");
  if (!out) return tracks;
  char line[256];
  // Blanks in a scanf format match any run of blanks, and %d skips the padding inside the
  // parentheses. The MSF fields are parsed just to reach the sector number. A START opens an entry
  // with -1 as its end; the next END fills it in, and an END before any START is ignored.
  while (fgets(line, sizeof line, out)) {
    int m, s, f, n;
    if (sscanf(line, " START %d:%d:%d(%d)", &m, &s, &f, &n) == 4) tracks.push_back({n, -1});
    if (sscanf(line, " END %d:%d:%d(%d)", &m, &s, &f, &n) == 4 && !tracks.empty()) tracks.back().second = n;
  }
  pclose(out);
  return tracks;
}

// Sheets that take a track's pregap from a file of its own, and WAV files
// behind silence, as authoring tools write them; every address is the one
// cdrdao reads from the same sheet.
TEST_F(TocTest, PregapsFromFilesOfTheirOwn) {
  // A Video CD's gap: mode-2 sectors whose subheaders say form 2, which the
  // image makes anew as empty sectors (a note for the report).
  Bytes gap(150 * 2352, 0);
  // In a raw mode-2 sector the submode byte is at 18, behind 12 sync and 4 header bytes and two
  // subheader bytes, and its copy is at 22. Bit 0x20 means form 2.
  for (size_t k = 0; k < 150; k++)
    for (size_t at : {18, 22}) gap[k * 2352 + at] = 0x20;
  WriteFileBytes(dir.File("gap.bin"), gap);
  // Thirty silent sectors, which is why the track behind them is expected at 302 + 30 = 332.
  WriteFileBytes(dir.File("quiet.bin"), Bytes(30 * 2352));
  Bytes audio = ReadFileBytes(dir.File("audio.bin"));
  Bytes samples(audio.begin() + 44, audio.end());  // any sound will do
  WriteFileBytes(dir.File("t2.wav"), samples);
  // Makes t2.wav two seconds of a stereo sine at 44100 Hz, which is 150 sectors. Several cases
  // count on that length, so the whole test is skipped when sox cannot make the file.
  if (system(("cd '" + dir.path() + "' && sox -n -r 44100 -b 16 -c 2 t2.wav synth 2 sine 440 >/dev/null 2>&1")
                 .c_str()) != 0)
    GTEST_SKIP() << "sox is not installed";
  struct Case {
    const char* name;
    const char* sheet;
    // Starts leave out the pregap: 302 sectors and a 150-sector gap put the second track at 452,
    // and a gap before track 1 gives a start of 150. In the two-DATAFILE case, #352800 is 150 x
    // 2352, so disc.bin goes on exactly where the first piece of data.bin ended: 150 + 152 = 302.
    std::vector<int> starts, lengths;
    std::vector<std::pair<int, int>> notes;  // kind, track
  } cases[] = {
      {"a Video CD's second track: its pregap from one DATAFILE, its data from another",
       "CD_ROM_XA\nTRACK MODE2_RAW\nDATAFILE \"data.bin\"\nTRACK MODE2_RAW\nDATAFILE \"gap.bin\" "
       "00:02:00\nSTART\n"
       "DATAFILE \"data.bin\"\n",
       {0, 452},
       {302, 302},
       {{kNoteGapMadeAnew, 1}}},
      {"SILENCE, START and a WAV file",
       "CD_DA\nTRACK AUDIO\nFILE \"audio.bin\" 0\nTRACK AUDIO\nSILENCE 00:02:00\nSTART\nAUDIOFILE \"t2.wav\" "
       "0\n",
       {0, 452},
       {302, 150},
       {}},
      {"a silent pregap in a raw file of its own, then the track's file",
       "CD_DA\nTRACK AUDIO\nFILE \"audio.bin\" 0\nTRACK AUDIO\nFILE \"quiet.bin\" 0\nSTART\nFILE \"t2.wav\" "
       "0\n",
       {0, 332},
       {302, 150},
       {}},
      {"ZERO data sectors in a data track",
       "CD_ROM\nTRACK MODE1_RAW\nZERO 00:02:00\nSTART\nDATAFILE \"data.bin\"\n",
       {150},
       {302},
       {{kNoteGapMadeAnew, 0}}},
      {"a data track from two DATAFILEs",
       "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"data.bin\" 00:02:00\nDATAFILE \"disc.bin\" #352800 00:02:02\n",
       {0},
       {302},
       {}},
      {"an audio track from two files, silence between them",
       "CD_DA\nTRACK AUDIO\nFILE \"audio.bin\" 0 00:01:00\nSILENCE 00:00:10\nFILE \"t2.wav\" 0\n",
       {0},
       {75 + 10 + 150},
       {}},
  };
  bool showToc = system("command -v cdrdao >/dev/null 2>&1") == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Read(c.sheet), 1) << layout->refusalReason << " line " << layout->refusalLine;
    ASSERT_EQ(layout->trackCount, int(c.starts.size()));
    for (int i = 0; i < layout->trackCount; i++) {
      EXPECT_EQ(layout->tracks[i].start, c.starts[size_t(i)]) << i;
      EXPECT_EQ(layout->tracks[i].length, c.lengths[size_t(i)]) << i;
    }
    // The number of notes must match as well. Silent audio gaps produce none, while gaps of data
    // sectors are noted with the track's index counted from 0.
    ASSERT_EQ(layout->notes.size(), c.notes.size());
    for (size_t i = 0; i < c.notes.size(); i++) {
      EXPECT_EQ(layout->notes[i].kind, c.notes[i].first);
      EXPECT_EQ(layout->notes[i].track, c.notes[i].second);
    }
    if (!showToc) continue;
    // cdrdao reads the disc.toc that Read has just written, so this must come before another sheet
    // is read. An empty answer fails the size check.
    auto theirs = ShowTocAddresses(dir);
    ASSERT_EQ(theirs.size(), c.starts.size());
    for (size_t i = 0; i < theirs.size(); i++) {
      EXPECT_EQ(theirs[i].first, c.starts[i]) << i;
      // The end address is the sector after the last one, so the difference is the length: 750 -
      // 450 = 300.
      EXPECT_EQ(theirs[i].second - theirs[i].first, c.lengths[i]) << i;
    }
  }
  // The stretches of the tracks above, in order; silence is no file's.
  auto stretches = [&](const char* sheet) {
    std::vector<std::pair<std::string, int64_t>> out;
    // A refused sheet gives an empty list, which fails the comparisons below. Silence shows up as
    // a piece with an empty path.
    if (Read(sheet))
      for (const LayoutPiece& q : TrackPieces(*layout, 0)) out.push_back({q.filePath, q.sectors});
    return out;
  };
  using S = std::vector<std::pair<std::string, int64_t>>;
  // Cases are picked by their position in the table, so a new case put before them shifts these
  // indexes.
  EXPECT_EQ(stretches(cases[4].sheet), (S{{dir.File("data.bin"), 150}, {dir.File("disc.bin"), 152}}));
  EXPECT_EQ(stretches(cases[5].sheet), (S{{dir.File("audio.bin"), 75}, {"", 10}, {dir.File("t2.wav"), 150}}));
  EXPECT_EQ(
      Read("CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"data.bin\" 00:01:00\nZERO 00:00:10\nDATAFILE \"data.bin\"\n"),
      0)
      << "data sectors no file holds among a data track's";
  EXPECT_EQ(layout->refusalReason, kSheetPieces);
  EXPECT_EQ(layout->tracks[0].fileOffset, 0u);
  ASSERT_EQ(Read(cases[1].sheet), 1);
  EXPECT_EQ(layout->tracks[1].fileOffset, 44u) << "the WAV header is skipped";
  EXPECT_EQ(layout->tracks[1].bigEndianSamples, 0);
}

// Sound in a pregap runs on at the end of the audio track before it (or,
// after a data track, starts its own track) for an image; kept as the
// track's pregap for outputs that hold one. Before track 1 it is refused
// unless dropped.
TEST_F(TocTest, SoundInAPregap) {
  // audio.bin holds sound in its first 53 sectors only.
  ASSERT_EQ(Read("CD_DA\nTRACK AUDIO\nFILE \"audio.bin\" 0 00:00:20\nTRACK AUDIO\n"
                 "FILE \"audio.bin\" 00:00:20\nSTART 00:00:10\n"),
            1);
  // The gap is sectors 20 to 29 of audio.bin, which hold sound. The first track grows from 20 to
  // 30 sectors, and the second starts at 30 with the 272 that remain.
  EXPECT_EQ(layout->tracks[0].length, 30);
  EXPECT_EQ(layout->tracks[1].start, 30);
  EXPECT_EQ(layout->tracks[1].length, 302 - 30);
  ASSERT_EQ(layout->notes.size(), 1u);
  EXPECT_EQ(layout->notes[0].kind, kNoteGapKeptWithTrack);
  // Here the gap comes from another file than the track before it, and its own track goes on at
  // sector 75 of audio.bin, so the three stretches cannot be joined into one range of a file.
  const char* apart =
      "CD_DA\nTRACK AUDIO\nFILE \"data.bin\" 0\n\nTRACK AUDIO\nFILE \"audio.bin\" 0 00:00:30\nSTART\n"
      "FILE \"audio.bin\" 00:01:00\n";
  ASSERT_EQ(Read(apart), 1);
  EXPECT_EQ(layout->tracks[0].length, 302 + 30);
  EXPECT_EQ(layout->tracks[1].start, 302 + 30);
  EXPECT_EQ(layout->tracks[1].length, 302 - 75);
  WriteFileBytes(dir.File("disc.toc"), Bytes(apart, apart + strlen(apart)));
  // With this flag the first track keeps its own 302 sectors and the 30 of the gap are recorded on
  // the second. The second track's start is 332 either way; what changes is the owner of the gap.
  ASSERT_EQ(ReadTocSheet(dir.File("disc.toc").c_str(), layout.get(), kReadKeepGaps), ReadResult::Ok);
  EXPECT_EQ(layout->tracks[0].length, 302);
  EXPECT_EQ(layout->tracks[1].start, 302 + 30);
  EXPECT_EQ(layout->tracks[1].pregapStored, 30);
  EXPECT_EQ(TrackGapPieces(*layout, 1).at(0).fileOffset, 0u);
  // There is no track before the first that could take the sound, so the sheet is refused, and the
  // count gives the 30 sectors in question.
  EXPECT_EQ(Read("CD_DA\nTRACK AUDIO\nFILE \"audio.bin\" 0 00:00:30\nSTART\nFILE \"audio.bin\" 00:01:00\n"),
            0);
  EXPECT_EQ(layout->refusalReason, kSheetHiddenAudio);
  EXPECT_EQ(layout->refusalCount, 30);
}

}  // namespace
