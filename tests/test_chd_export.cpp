// --chd through the real program in terminal mode: for every kind of disc
// the CHD holds what -c writes, to chdman's own checksums; a damaged image,
// a full disk and a declined question leave no CHD behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "byte_io.h"
#include "cd_address.h"
#include "cd_sectors.h"
#include "chd_reader.h"
#include "chd_tool.h"
#include "compressed_track.h"
#include "image_builder.h"
#include "program_runner.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

class ChdExport : public ::testing::Test {
 public:
  ChdExport() : runner(VZI_PROGRAM) {}
  void SetUp() override {
    if (!ChdmanPresent()) GTEST_SKIP() << "chdman (mame-tools) is not installed";
  }
  std::string File(const std::string& name) { return runner.File(name); }
  void Put(const std::string& name, const Bytes& bytes) { runner.Put(name, bytes); }
  void Settings(int compress) {
    runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\nCOMPRESS=" + std::to_string(compress) + "\n");
  }
  // Packs d/NAME with what lies beside it into d/game.vzi.
  void Pack(const std::string& name) {
    RunResult r = runner.Run("d/" + name);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::exists(File("d/game.vzi")));
  }
  // The sectors of the BIN files of a sheet -c wrote, in its order.
  Bytes SheetSectors(const std::string& cue) {
    Bytes sheet = ReadFileBytes(cue), all;
    std::string text(sheet.begin(), sheet.end());
    for (size_t at = 0; (at = text.find("FILE \"", at)) != std::string::npos;) {
      at += 6;
      Bytes bin = ReadFileBytes(fs::path(cue).parent_path() / text.substr(at, text.find('"', at) - at));
      all.insert(all.end(), bin.begin(), bin.end());
    }
    return all;
  }
  ProgramRunner runner;
};

struct DiscCase {
  const char* name;
  int compress;                          // the packing setting: none, LZ, High Compress
  std::function<void(ChdExport*)> make;  // leaves what d/game.vzi is packed from
  const char* packed;                    // the file packed
};

// The data of an ISO volume of documentation files.
void DocIso(ChdExport* t) {
  fs::create_directories(t->File("src"));
  for (const char* f :
       {"/usr/share/doc/bash/README", "/usr/share/doc/cmake/copyright", "/usr/share/common-licenses/GPL-3"})
    if (fs::exists(f))
      fs::copy_file(f, t->File("src/" + fs::path(f).filename().string()),
                    fs::copy_options::overwrite_existing);
  fs::create_directories(t->File("d"));
  ASSERT_EQ(
      std::system(
          ("genisoimage -quiet -R -o '" + t->File("d/game.iso") + "' '" + t->File("src") + "'").c_str()),
      0);
}

const DiscCase kDiscs[] = {
    {"DataAndAudio", 0,
     [](ChdExport* t) {
       DocIso(t);
       t->Put("d/game_02.wav", ToneWav(150, 1));
     },
     "game.iso"},
    {"LzOneTrack", 1, DocIso, "game.iso"},
    {"HighCompressWithAudio", 2,
     [](ChdExport* t) {
       DocIso(t);
       t->Put("d/game_02.wav", ToneWav(80, 2));
       t->Put("d/game_03.wav", ToneWav(3, 3));  // shorter than the 4-frame padding
     },
     "game.iso"},
    {"RawXaTrack", 0,
     [](ChdExport* t) {
       // A CUE/BIN of a raw mode-2 track and an audio track after a gap.
       Bytes bin = Join({Mode2Sectors(220, 0), Silence(150), Tone(90, 4)});
       t->Put("d/game.bin", bin);
       std::string cue =
           "FILE \"game.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"
           "  TRACK 02 AUDIO\r\n    INDEX 00 00:02:70\r\n    INDEX 01 00:04:70\r\n";
       t->Put("d/game.cue", Bytes(cue.begin(), cue.end()));
     },
     "game.cue"},
    {"TwelveTracks", 0,
     [](ChdExport* t) {
       DocIso(t);
       for (int n = 2; n <= 12; n++)
         t->Put("d/game_" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".wav",
                ToneWav(20 + n, uint32_t(n)));
     },
     "game.iso"},
};

class ChdExportDiscs : public ChdExport, public ::testing::WithParamInterface<DiscCase> {};

// The CHD holds the sectors of -c: chdman's CHD of the -c sheet has the
// same SHA-1s and track entries, ours verifies and extracts to those BINs.
TEST_P(ChdExportDiscs, MatchesChdmanOfTheCueBin) {
  const DiscCase& disc = GetParam();
  Settings(disc.compress);
  disc.make(this);
  Pack(disc.packed);
  fs::create_directories(File("out"));
  for (const char* f :
       {"game.vzi", "game_02.wav", "game_03.wav", "game_04.wav", "game_05.wav", "game_06.wav", "game_07.wav",
        "game_08.wav", "game_09.wav", "game_10.wav", "game_11.wav", "game_12.wav"})
    if (fs::exists(File(std::string("d/") + f)))
      fs::rename(File(std::string("d/") + f), File(std::string("out/") + f));
  RunResult c = runner.Run("-c out/game.vzi");
  ASSERT_EQ(c.status, 0) << c.err;
  RunResult r = runner.Run("--chd out/game.vzi");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(DifferencesFromChdman(File("out/game.cue"), File("out/game.chd"),
                                  SheetSectors(File("out/game.cue")), File("out")),
            "");
}

INSTANTIATE_TEST_SUITE_P(Discs, ChdExportDiscs, ::testing::ValuesIn(kDiscs),
                         [](const auto& info) { return std::string(info.param.name); });

// A High Compress image damaged in its second chunk: no CHD, and the
// message names the track and the block.
TEST_F(ChdExport, DamagedImageWritesNoChd) {
  Bytes blocks = NumberedBlocks(16, 64, 2048);
  HighCompressEncoder hc;
  Bytes image = MultiTrackImage({{0x41, MsfFromBlock(16), 16, 16 + 64, 5, 10102, ""}});
  Append(&image, CompressedStream(blocks, 2048, 2, 10102, &hc));
  uint32_t second = GetU32LE(image.data() + 10102 + 4);  // the second chunk's offset
  image[second + 2] ^= 0x08;                             // its block type: one that does not exist
  Put("d/bad.vzi", image);
  RunResult r = runner.Run("--chd d/bad.vzi");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(File("d/bad.vzi") + " track 01: the data from block 32 on is damaged"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(File("d")), fs::directory_iterator()),
            std::vector<fs::path>{File("d/bad.vzi")})
      << "no CHD, no temporary file";
}

// --chd=cdzs,cdfl: the hunks by zstd and FLAC, the same sectors.
TEST_F(ChdExport, ZstdCodecSet) {
  const Bytes data = Mode1Sectors(40, 0), sound = Join({Silence(150), Tone(60, 6)});
  Put("d/game (Track 1).bin", data);
  Put("d/game (Track 2).bin", sound);
  std::string cue =
      "FILE \"game (Track 1).bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
      "FILE \"game (Track 2).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n";
  Put("d/game.cue", Bytes(cue.begin(), cue.end()));
  fs::create_directories(File("out"));
  runner.WriteSettings("[VZI2ISO_FOLDER]\nMODE=0\nNAME='" + File("out") + "'\n");
  RunResult r = runner.Run("--chd=cdzs,cdfl d/game.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  std::unique_ptr<chdread::ChdDisc> disc;
  chdread::ChdProblem problem;
  ASSERT_EQ(chdread::OpenChd(File("out/game.chd").c_str(), nullptr, &disc, &problem), ReadResult::Ok);
  EXPECT_EQ(disc->header.codecs[0], chdread::kCodecCdZstd);
  EXPECT_EQ(disc->header.codecs[1], chdread::kCodecCdFlac);
  chdread::ChdCursor cursor;
  Bytes all, expected = Join({data, sound});
  uint8_t sector[kTestSectorBytes];
  for (size_t t = 0; t < disc->tracks.size(); t++)
    for (int s = 0; s < disc->tracks[t].frames; s++) {
      chdread::HunkFault fault;
      ASSERT_TRUE(chdread::ReadChdSector(*disc, &cursor, int(t), s, sector, nullptr, &fault));
      all.insert(all.end(), sector, sector + sizeof sector);
    }
  EXPECT_TRUE(all == expected);
}

// Replacing a CHD is asked first; a full disk leaves nothing under the name.
TEST_F(ChdExport, QuestionAndFullDisk) {
  Settings(0);
  DocIso(this);
  Bytes wav = PcmWav(600 * kTestSectorBytes);
  Bytes noise = Noise(600 * kTestSectorBytes, 5);  // hardly compresses
  std::copy(noise.begin(), noise.end(), wav.begin() + 44);
  Put("d/game_02.wav", wav);
  Pack("game.iso");
  Put("d/game.chd", Bytes{1, 2, 3});
  RunResult r = runner.Run("--chd d/game.vzi", "cancel\n");
  EXPECT_EQ(r.status, 0) << "declined: skipped, not failed";
  EXPECT_NE(r.err.find(File("d/game.chd") + " already exist"), std::string::npos) << r.err;
  EXPECT_NE(
      r.err.find(File("d/game.chd") + " was not overwritten\nthe conversion that writes it was skipped"),
      std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFileBytes(File("d/game.chd")), (Bytes{1, 2, 3})) << "declined: kept";
  Put("d/game.chd.new", Bytes{4, 5});  // what a killed run left
  r = runner.Run("--chd d/game.vzi", "ok\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_GT(fs::file_size(File("d/game.chd")), size_t(600 * kTestSectorBytes)) << "replaced";
  EXPECT_NE(r.err.find("An unfinished " + File("d/game.chd.new") + " from an earlier run"), std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFileBytes(File("d/game.chd.new")), (Bytes{4, 5})) << "named, left alone";
  fs::remove(File("d/game.chd.new"));

  if (!MountSmallTmpfs(File("small"), "512k")) GTEST_SKIP() << "no tmpfs can be mounted here";
  runner.WriteSettings("[VZI2ISO_FOLDER]\nMODE=0\nNAME='" + File("small") + "'\n");
  r = runner.Run("--chd d/game.vzi");
  bool empty = fs::is_empty(File("small"));
  EXPECT_TRUE(UnmountTmpfs(File("small")));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Failed in writing to " + File("small") + "/game.chd\n\nNo space left on the disk"),
            std::string::npos)
      << "the reason said: " << r.err;
  EXPECT_TRUE(empty) << "nothing left on the full disk";
}

}  // namespace
