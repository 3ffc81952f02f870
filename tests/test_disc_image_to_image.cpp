// Disc images of other tools, and in-place conversion, through the real
// program in terminal mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "disc_image.h"
#include "foreign_images.h"
#include "compressed_track.h"
#include "image_builder.h"
#include "program_runner.h"
#include "rip_files.h"
#include "test_files.h"

namespace {

class DiscImages : public ::testing::Test {
 protected:
  DiscImages() : runner(VZI_PROGRAM) { runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\n"); }
  std::string File(const std::string& name) { return runner.File(name); }
  void Write(const std::string& name, const Bytes& bytes) { WriteFileBytes(File(name), bytes); }
  void WriteText(const std::string& name, const std::string& text) {
    Write(name, Bytes(text.begin(), text.end()));
  }
  ProgramRunner runner;
};

// The stored blocks of stream k (from block 16 for a first track).
Bytes Stream(const std::string& image, int k) {
  auto im = std::make_unique<DiscImage>();
  if (!OpenImage(image.c_str(), im.get())) return {};
  for (int i = 0; i < k; i++) NextStream(im.get());
  StreamRecord* s = im->currentStream;
  BlockRun run{};
  run.blockSize = s->track->blockSize;
  Bytes out;
  bool first = s->track->number == 0;
  for (int n = ReadFirstRun(im.get(), &run); n > 0; n = ReadNextRun(im.get(), &run)) {
    size_t skip = first ? 16 : 0;
    first = false;
    if (size_t(n) > skip)
      out.insert(out.end(), run.buffer.begin() + skip * run.blockSize,
                 run.buffer.begin() + size_t(n) * run.blockSize);
    if (s->blocksDone >= s->track->length) break;
  }
  CloseImage(im.get());
  return out;
}

Bytes Sectors(const Bytes& file, size_t first, size_t count, size_t size = 2352) {
  return Bytes(file.begin() + first * size, file.begin() + (first + count) * size);
}

TEST_F(DiscImages, CueWithDataAndAudio) {
  std::filesystem::copy_file(TestDataPath("libcdio/isofs-m1.bin"), File("data.bin"));
  std::filesystem::copy_file(TestDataPath("cue/libcdio/cdda.bin"), File("audio.bin"));
  WriteText("disc.cue",
            "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
            "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n");
  RunResult r = runner.Run("disc.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes data = ReadFileBytes(File("data.bin")), audio = ReadFileBytes(File("audio.bin"));
  EXPECT_EQ(Stream(File("disc.vzi"), 0), Sectors(data, 16, 302 - 16)) << "the sectors from the 17th on";
  Bytes wav = ReadFileBytes(File("disc_02.wav"));
  ASSERT_EQ(wav.size(), 44 + audio.size());
  EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), audio);
  EXPECT_EQ(size_t(wav[40] | wav[41] << 8 | wav[42] << 16 | wav[43] << 24), audio.size());
  auto im = std::make_unique<DiscImage>();
  ASSERT_EQ(OpenImage(File("disc.vzi").c_str(), im.get()), 1);
  EXPECT_EQ(im->tracks[1].start, 302 + 150);
  EXPECT_EQ(im->tracks[0].postGap, 150);
  CloseImage(im.get());

  // The same samples as Debian's bchunk extracts as WAV.
  if (system("command -v bchunk >/dev/null 2>&1") == 0) {
    WriteText("a.cue", "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    ASSERT_EQ(
        system(("cd '" + runner.dir().path() + "' && bchunk -w audio.bin a.cue b >/dev/null 2>&1").c_str()),
        0);
    Bytes theirs = ReadFileBytes(File("b01.wav"));
    EXPECT_EQ(Bytes(theirs.begin() + 44, theirs.end()), Bytes(wav.begin() + 44, wav.end()));
  }
}

TEST_F(DiscImages, AudioFirstAnd2048Sectors) {
  Bytes audio = RandomBlocks(40, 3);  // 2048 x 40 = 81920 bytes: not whole 2352 sectors, cut below
  audio.resize(30 * 2352);
  Bytes data = NumberedBlocks(0, 20, 2048);
  Bytes bin = audio;
  Append(&bin, data);
  Write("x.bin", bin);
  WriteText("x.cue",
            "FILE x.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 MODE1/2048\nINDEX 01 00:00:30\n");
  RunResult r = runner.Run("x.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes wav = ReadFileBytes(File("x_01.wav"));
  EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), audio) << "a first audio track loses no sector";
  EXPECT_EQ(Stream(File("x.vzi"), 0), data) << "a data track that is not first is stored whole";
}

TEST_F(DiscImages, CloneCdDiscJugglerAndNero) {
  Bytes img = Sectors(ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin")), 0, 302);
  Write("c.img", img);
  WriteText("c.ccd",
            "[CloneCD]\nVersion=2\n[Disc]\nTocEntries=2\nSessions=1\nDataTracksScrambled=0\n"
            "[Session 1]\nPreGapMode=1\n[Entry 0]\nSession=1\nPoint=0xa2\nControl=0x04\nPLBA=302\n"
            "[Entry 1]\nSession=1\nPoint=0x01\nControl=0x04\nPLBA=0\n");
  RunResult r = runner.Run("c.ccd");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Stream(File("c.vzi"), 0), Sectors(img, 16, 286));

  // DiscJuggler: 150 sectors of pregap, then a mode-1 track of 100 sectors of 2048 bytes.
  Bytes cdiData(150 * 2048, 0);
  Append(&cdiData, NumberedBlocks(0, 100, 2048));
  Bytes cdi = MakeCdi(5, {{CdiTrackSpec{150, 100, 1, 0, 250, 0, 250}}}, 0);
  cdiData.insert(cdiData.end(), cdi.begin(), cdi.end());
  PutLE(&cdiData, cdiData.size() - 4, uint32_t(250 * 2048), 4);
  Write("d.cdi", cdiData);
  r = runner.Run("d.cdi");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Stream(File("d.vzi"), 0), NumberedBlocks(16, 84, 2048));

  // Nero: one audio track of 20 sectors at 00:02:00, its data at offset 0.
  Bytes pcm = RandomBlocks(30, 8);
  pcm.resize(20 * 2352);
  std::vector<NrgCue> cues = {{0x01, 0, 0, 0}, {0x01, 1, 0, 0}, {0x01, 1, 1, 150}, {0x01, 0xAA, 1, 170}};
  Bytes nrg = MakeNrg(0, {NrgCues(cues), NrgDaoi({{2352, 0}}), NrgEnd()});
  Bytes file = pcm;
  Append(&file, nrg);
  PutLE(&file, file.size() - 4, 0, 4);
  uint32_t first = uint32_t(pcm.size());
  for (int i = 0; i < 4; i++) file[file.size() - 4 + size_t(i)] = uint8_t(first >> (24 - 8 * i));
  Write("n.nrg", file);
  r = runner.Run("n.nrg");
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes wav = ReadFileBytes(File("n_01.wav"));
  EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), pcm);
}

TEST_F(DiscImages, Refusals) {
  Bytes empty(100, 0);
  empty.insert(empty.end(), {0xFF, 0xFF, 0, 0});
  Write("e.cdi", empty);
  RunResult r = runner.Run("e.cdi");
  EXPECT_EQ(r.status, 1) << "no track at all";
  EXPECT_NE(r.err.find("V1.01.199"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(File("e.vzi")));
  WriteText("w.cue", "FILE a.wav WAVE\nTRACK 01 AUDIO\n");
  r = runner.Run("w.cue");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("line 1: the file a.wav is not in the sheet's folder"), std::string::npos) << r.err;
  // A Nero file whose chain begins with TINF is packed as a plain track file.
  Bytes iso = ReadFileBytes(TestDataPath("probes/plain.iso"));
  Bytes tinf = iso;
  Append(&tinf, MakeNrg(0, {NrgChunk("TINF", Bytes(12, 0)), NrgEnd()}));
  uint32_t at = uint32_t(iso.size());
  for (int i = 0; i < 4; i++) tinf[tinf.size() - 4 + size_t(i)] = uint8_t(at >> (24 - 8 * i));
  Write("t.nrg", tinf);
  r = runner.Run("t.nrg");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(File("t.vzi")));
}

// ---- the later formats: one disc (302 raw mode-1 sectors; 302 audio sectors
// after a 150-sector pregap) as CUE/BIN and in each other form gives the same
// image and WAV files.

void ExpectSameImage(const std::string& a, const std::string& b) {
  auto x = std::make_unique<DiscImage>(), y = std::make_unique<DiscImage>();
  ASSERT_EQ(OpenImage(a.c_str(), x.get()), 1) << a;
  ASSERT_EQ(OpenImage(b.c_str(), y.get()), 1) << b;
  ASSERT_EQ(x->trackCount, y->trackCount) << b;
  for (int i = 0; i < x->trackCount; i++) {
    EXPECT_EQ(x->tracks[i].start, y->tracks[i].start) << b << " track " << i;
    EXPECT_EQ(x->tracks[i].length, y->tracks[i].length) << b << " track " << i;
    EXPECT_EQ(x->tracks[i].postGap, y->tracks[i].postGap) << b << " track " << i;
    EXPECT_EQ(x->tracks[i].type, y->tracks[i].type) << b << " track " << i;
  }
  CloseImage(x.get());
  CloseImage(y.get());
  EXPECT_EQ(Stream(a, 0), Stream(b, 0)) << b;
}

TEST_F(DiscImages, LaterFormatsGiveTheImageOfTheCue) {
  Bytes data = ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin"));
  Bytes audio = ReadFileBytes(TestDataPath("cue/libcdio/cdda.bin"));
  WriteDiscInEveryForm(runner.dir().path(), data, audio);
  RunResult r = runner.Run("disc.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes wav = ReadFileBytes(File("disc_02.wav"));
  for (const char* name : {"t", "n", "d", "m"}) {
    const std::string base = name;
    const char* ext = base == "t" ? ".toc" : base == "n" ? ".nrg" : base == "d" ? ".cdi" : ".mds";
    r = runner.Run(base + ext);
    ASSERT_EQ(r.status, 0) << ext << ": " << r.err;
    ExpectSameImage(File("disc.vzi"), File(base + ".vzi"));
    EXPECT_EQ(ReadFileBytes(File(base + "_02.wav")), wav) << ext;
  }
}

TEST_F(DiscImages, WhatAnImageCannotHoldIsRefusedWithTheReason) {
  Write("a.bin", RandomBlocks(10, 5));
  std::string many = "CD_DA\n";
  for (int i = 0; i < 71; i++) many += "TRACK AUDIO\nFILE \"a.bin\" 0 00:00:01\n";
  WriteText("many.toc", many);
  WriteText("form2.toc", "CD_ROM_XA\nTRACK MODE2_FORM2\nDATAFILE \"a.bin\" 00:00:02\n");
  Bytes nrg = MakeNrgWithFooter(Bytes(2352, 0), {NrgEnd()}, 2);
  nrg[nrg.size() - 9] = '7';
  Write("v.nrg", nrg);
  const std::pair<const char*, const char*> cases[] = {
      {"many.toc", "holds at most 70 tracks"},
      {"form2.toc", "track 01 has sectors of 2324 bytes"},
      {"v.nrg", "(NER7)"},
  };
  for (const auto& [file, text] : cases) {
    RunResult r = runner.Run(file);
    EXPECT_EQ(r.status, 1) << file;
    EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    std::string base = std::string(file).substr(0, std::string(file).find('.'));
    EXPECT_FALSE(std::filesystem::exists(File(base + ".vzi"))) << file;
    EXPECT_FALSE(std::filesystem::exists(File(base + "_01.wav"))) << file;
  }
}

// ---- in place

TEST_F(DiscImages, InPlaceConversion) {
  runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\nOVERWRITE=1\n");
  Bytes iso = ReadFileBytes(TestDataPath("probes/plain.iso"));
  std::filesystem::create_directories(File("p"));
  Write("p/game.iso", iso);
  RunResult r = runner.Run("p/game.iso");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(File("p/game.iso")));
  Bytes vzi = ReadFileBytes(File("p/game.vzi"));
  ASSERT_EQ(vzi.size(), iso.size());
  EXPECT_EQ(Bytes(vzi.begin() + 32768, vzi.end()), Bytes(iso.begin() + 32768, iso.end()));
  EXPECT_EQ(Stream(File("p/game.vzi"), 0), Bytes(iso.begin() + 32768, iso.end()));

  // The image's name is taken: reported, and the source is not touched.
  Write("p/again.iso", iso);
  Write("p/again.vzi", Bytes{1, 2, 3});
  r = runner.Run("p/again.iso");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileBytes(File("p/again.iso")), iso);

  struct {
    std::vector<std::pair<std::string, Bytes>> files;
    const char* start;
    const char* report;
    int status;
  } cases[] = {
      {{{"w/a.wav", PcmWav(2352)}}, "w/a.wav", "AUDIO CD", 0},
      // The volume says it starts at sector 0, where the audio track lies.
      {{{"x/a.wav", PcmWav(2352)}, {"x/b.iso", iso}},
       "x/b.iso",
       "Tracks 01 (a.wav) and 02 (b.iso) would overlap",
       1},
      {{{"y/a.bin", Bytes(2336 * 40, 0)}}, "y/a.bin", "2336/block image", 0},
  };
  for (const auto& c : cases) {
    for (const auto& [name, bytes] : c.files) {
      std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
      Write(name, bytes);
    }
    r = runner.Run(c.start);
    EXPECT_EQ(r.status, c.status) << c.start << r.err;
    EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
    for (const auto& [name, bytes] : c.files)
      EXPECT_EQ(ReadFileBytes(File(name)), bytes) << "sources untouched";
  }
}

// ---- sheets as rippers write them

// One image's track table: start and length of each track.
std::vector<std::pair<int, int>> TrackTable(const std::string& image) {
  std::vector<std::pair<int, int>> table;
  auto im = std::make_unique<DiscImage>();
  if (!OpenImage(image.c_str(), im.get())) return table;
  for (int i = 0; i < im->trackCount; i++) table.push_back({im->tracks[i].start, im->tracks[i].length});
  CloseImage(im.get());
  return table;
}

// A data track with WAV and FLAC audio tracks (the FLAC one named WAVE, as
// rippers write it), gaps appended to the previous file: every track at the
// sheet's address, the data byte for byte, the audio sample for sample.
TEST_F(DiscImages, RipsWithWaveAndFlacFiles) {
  if (!PutWaveFlacRip(runner.dir().path())) GTEST_SKIP() << "sox or flac is not installed";
  RunResult r = runner.Run("rip.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("the gap before track 03 holds sound"), std::string::npos) << r.err;
  EXPECT_EQ(TrackTable(File("rip.vzi")), (std::vector<std::pair<int, int>>{{0, 302}, {452, 75}, {527, 150}}));
  EXPECT_EQ(Stream(File("rip.vzi"), 0), Sectors(ReadFileBytes(File("data.bin")), 16, 302 - 16));
  EXPECT_EQ(WavSamples(File("rip_02.wav")), WavSamples(File("t2.wav")))
      << "the gap's sound stays with track 02";
  EXPECT_EQ(WavSamples(File("rip_03.wav")), WavSamples(File("t3.wav"))) << "decoded from FLAC";
  ASSERT_TRUE(RunIn(runner.dir().path(), "flac -s -d t3.flac -o back.wav >/dev/null 2>&1"));
  EXPECT_EQ(WavSamples(File("rip_03.wav")), WavSamples(File("back.wav")));
}

// A sheet that cannot be read names its line; nothing is written.
TEST_F(DiscImages, RefusedSheetNamesTheLine) {
  std::filesystem::copy_file(TestDataPath("cue/libcdio/cdda.bin"), File("a.bin"));
  WriteText("x.cue",
            "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE b.bin BINARY\nTRACK 02 AUDIO\n");
  RunResult r = runner.Run("x.cue");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("line 4: the file b.bin is not in the sheet's folder"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(File("x.vzi")));
  EXPECT_FALSE(std::filesystem::exists(File("x_01.wav")));
}

// Sound before track 1 (a hidden track): an image cannot keep it, so it is
// dropped only when the user agrees, and track 1 stays at its address.
TEST_F(DiscImages, HiddenTrackOnlyDroppedWhenAgreed) {
  std::filesystem::copy_file(TestDataPath("cue/libcdio/cdda.bin"),
                             File("a.bin"));  // sound in its first 53 sectors
  WriteText("h.cue", "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:00:30\n");
  RunResult r = runner.Run("h.cue", "cancel\n");
  EXPECT_EQ(r.status, 0) << "declined: skipped";
  EXPECT_NE(r.err.find("30 sectors of sound before track 01"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(File("h.cue") + " was skipped, to keep the sound before track 1"), std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(File("h.vzi")));
  r = runner.Run("h.cue", "ok\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(TrackTable(File("h.vzi")), (std::vector<std::pair<int, int>>{{30, 302 - 30}}));
  Bytes all = ReadFileBytes(File("a.bin"));
  EXPECT_EQ(WavSamples(File("h_01.wav")), Bytes(all.begin() + 30 * 2352, all.end()));
}

// What an image keeps otherwise than the disc is said: a boot header in the
// system area, CD+G graphics.
TEST_F(DiscImages, SystemAreaAndGraphicsAreReported) {
  Bytes data = ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin"));
  data[2352 * 3 + 16] = 'B';  // a boot header in the fourth sector's user data
  Write("boot.bin", data);
  Write("g.bin", Bytes(20 * 2448, 1));
  WriteText("b.cue",
            "FILE boot.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
            "FILE g.bin BINARY\nTRACK 02 CDG\nINDEX 01 00:00:00\n");
  RunResult r = runner.Run("b.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("The first 16 sectors of " + File("boot.bin") +
                       " (the system area) differ from the ones an image gives back, from sector 3 on"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("track 02 is CD+G"), std::string::npos) << r.err;
}

// The samples of a WAV's "data" chunk, wherever it lies.
Bytes DataChunk(const std::string& wav) {
  Bytes b = ReadFileBytes(wav);
  for (size_t at = 12; at + 8 <= b.size();) {
    size_t n = size_t(b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | uint32_t(b[at + 7]) << 24);
    if (memcmp(&b[at], "data", 4) == 0)
      return Bytes(b.begin() + long(at + 8), b.begin() + long(std::min(b.size(), at + 8 + n)));
    at += 8 + n + (n & 1);
  }
  return {};
}

// The largest difference between two runs of 16-bit samples, -1 when
// their lengths differ.
int LargestSampleDifference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return -1;
  int largest = 0;
  for (size_t i = 0; i + 1 < a.size(); i += 2) {
    int x = int16_t(a[i] | a[i + 1] << 8), y = int16_t(b[i] | b[i + 1] << 8);
    largest = std::max(largest, std::abs(x - y));
  }
  return largest;
}

// MP3 files made by lame: one that holds a whole track is kept as it is (in
// a WAV container, as packing MP3 files keeps it), one that the sheet cuts
// into tracks is decoded at the sheet's times; the image verifies clean.
TEST_F(DiscImages, SheetsOfMp3Files) {
  if (!RunIn(runner.dir().path(),
             "sox -n -r 44100 -b 16 -c 2 a.wav synth 1 sine 440 && lame --quiet -b 128 a.wav a.mp3 && "
             "sox -n -r 44100 -b 16 -c 2 b.wav synth 3 sine 660 && lame --quiet -V 2 b.wav album.mp3 && "
             "lame --quiet --decode album.mp3 album.wav"))
    GTEST_SKIP() << "sox or lame is not installed";
  WriteText("m.cue",
            "FILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
            "FILE \"album.mp3\" MP3\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
            "  TRACK 03 AUDIO\n    INDEX 01 00:01:30\n");
  RunResult r = runner.Run("m.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(TrackTable(File("m.vzi")), (std::vector<std::pair<int, int>>{{0, 75}, {75, 105}, {180, 120}}));
  Bytes wrapped = ReadFileBytes(File("m_01.wav"));
  ASSERT_GT(wrapped.size(), 22u);
  EXPECT_EQ(wrapped[20] | wrapped[21] << 8, 0x55) << "MPEG Layer-3 in a WAV container";
  EXPECT_EQ(DataChunk(File("m_01.wav")), ReadFileBytes(File("a.mp3"))) << "the MP3 unchanged";
  Bytes cut = WavSamples(File("m_02.wav")), rest = WavSamples(File("m_03.wav"));
  EXPECT_EQ(cut.size(), 105u * 2352);
  EXPECT_EQ(rest.size(), 120u * 2352);
  Append(&cut, rest);
  // Two decoders round differently by one step at most; a shift by even
  // one sample would differ by far more.
  EXPECT_LE(LargestSampleDifference(cut, DataChunk(File("album.wav"))), 1)
      << "the samples lame decodes, cut at 00:01:30";
  r = runner.Run("-v m.vzi");
  EXPECT_EQ(r.status, 0) << r.err << r.out;
}

// A track whose data comes from several files: a data track over two BINs,
// an audio track from a WAV file on into a FLAC file, whose silent end is
// the next track's gap (silence: nothing is reported or moved).
TEST_F(DiscImages, TracksFromSeveralFiles) {
  if (!RunIn(runner.dir().path(),
             "sox -n -r 44100 -b 16 -c 2 t2.wav synth 1 sine 440 && sox -D -n -r 44100 -b 16 -c 2 s.wav "
             "synth 1 sine 550 && sox -D -n -r 44100 -b 16 -c 2 z.wav trim 0 1 && sox -D s.wav z.wav "
             "t2b.wav && "
             "flac -s t2b.wav -o t2b.flac && "
             "sox -n -r 44100 -b 16 -c 2 t3.wav synth 1 sine 660"))
    GTEST_SKIP() << "sox or flac is not installed";
  Bytes data = ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin"));
  Write("d1.bin", Sectors(data, 0, 200));
  Write("d2.bin", Sectors(data, 200, 102));
  WriteText("s.cue",
            "FILE \"d1.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\nFILE \"d2.bin\" BINARY\n"
            "FILE \"t2.wav\" WAVE\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n"
            "FILE \"t2b.flac\" WAVE\n  TRACK 03 AUDIO\n    INDEX 00 00:01:00\n"
            "FILE \"t3.wav\" WAVE\n    INDEX 01 00:00:00\n");
  RunResult r = runner.Run("s.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("holds sound"), std::string::npos) << r.err;
  EXPECT_EQ(TrackTable(File("s.vzi")), (std::vector<std::pair<int, int>>{{0, 302}, {452, 150}, {677, 75}}));
  EXPECT_EQ(Stream(File("s.vzi"), 0), Sectors(data, 16, 302 - 16));
  Bytes pcm = WavSamples(File("t2.wav")), decoded = WavSamples(File("t2b.wav"));
  pcm.insert(pcm.end(), decoded.begin(), decoded.begin() + 75 * 2352);
  EXPECT_EQ(WavSamples(File("s_02.wav")), pcm) << "WAV, then FLAC up to the gap";
  EXPECT_EQ(WavSamples(File("s_03.wav")), WavSamples(File("t3.wav")));

  // A cdrdao sheet of the same disc, its data track in pieces of 2048-byte
  // blocks packed compressed.
  Bytes blocks;
  for (size_t k = 0; k < 302; k++)
    blocks.insert(blocks.end(), data.begin() + long(k * 2352 + 16), data.begin() + long(k * 2352 + 2064));
  Write("b1.iso", Bytes(blocks.begin(), blocks.begin() + 100 * 2048));
  Write("b2.iso", Bytes(blocks.begin() + 100 * 2048, blocks.end()));
  WriteText("t.toc", "CD_ROM\nTRACK MODE1\nDATAFILE \"b1.iso\"\nDATAFILE \"b2.iso\"\n");
  runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\nCOMPRESS=1\n");
  r = runner.Run("t.toc");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(TrackTable(File("t.vzi")), (std::vector<std::pair<int, int>>{{0, 302}}));
  EXPECT_EQ(Stream(File("t.vzi"), 0), Bytes(blocks.begin() + 16 * 2048, blocks.end()));
}

}  // namespace
