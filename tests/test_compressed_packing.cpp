// Packing with compression on, through the real program in terminal mode:
// both packing paths write both codings, and every image decodes with our
// own reader to the blocks it was made from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "cd_sectors.h"
#include "disc_image.h"
#include "edc_ecc.h"
#include "image_builder.h"
#include "program_runner.h"
#include "sector_synthesis.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

class CompressedPacking : public ::testing::Test {
 protected:
  CompressedPacking() : runner(VZI_PROGRAM) {}
  std::string File(const std::string& name) { return runner.File(name); }
  void Settings(int compress, const std::string& more = "") {
    runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\nVERIFY=1\nCOMPRESS=" + std::to_string(compress) +
                         "\n" + more);
  }
  // A volume of documentation files (text and gzip files), made by genisoimage.
  Bytes DocIso(const std::string& as, uintmax_t bytes = 400000) {
    fs::create_directories(File("docsrc"));
    uintmax_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator("/usr/share/doc", ec);
         !ec && it != fs::end(it) && total < bytes; it.increment(ec)) {
      if (!it->is_regular_file() || it->is_symlink()) continue;
      fs::path to = File("docsrc/" + std::to_string(total) + "_" + it->path().filename().string());
      if (fs::copy_file(it->path(), to, ec)) total += fs::file_size(to);
    }
    fs::create_directories(fs::path(File(as)).parent_path());
    EXPECT_EQ(std::system(("genisoimage -quiet -R -o '" + File(as) + "' '" + File("docsrc") + "'").c_str()),
              0);
    return ReadFileBytes(File(as));
  }
  ProgramRunner runner;
};

struct ImageStreams {
  std::vector<int> modes;     // directory mode of every track
  std::vector<Bytes> blocks;  // stored blocks of every stream (a first track's from block 16 on)
};

ImageStreams ReadImage(const std::string& path) {
  ImageStreams out;
  Bytes file = ReadFileBytes(path);
  auto im = std::make_unique<DiscImage>();
  if (!OpenImage(path.c_str(), im.get())) return out;
  for (int i = 0; i < im->trackCount; i++) out.modes.push_back(file[512 + 137 * size_t(i) + 8]);
  for (int k = 0; k < im->streamCount; k++) {
    if (k > 0 && !NextStream(im.get())) break;
    StreamRecord* s = im->currentStream;
    BlockRun run{};
    run.blockSize = s->track->blockSize;
    Bytes data;
    int n = ReadFirstRun(im.get(), &run);
    if (s->track->number != 0)
      data.insert(data.end(), run.buffer.begin(), run.buffer.begin() + n * run.blockSize);
    while (s->blocksDone < s->track->length && (n = ReadNextRun(im.get(), &run)) > 0)
      data.insert(data.end(), run.buffer.begin(), run.buffer.begin() + n * run.blockSize);
    out.blocks.push_back(data);
  }
  CloseImage(im.get());
  return out;
}

TEST_F(CompressedPacking, TrackFilesAndDiscImagesInBothCodings) {
  Bytes iso = DocIso("cd/game.iso");
  WriteFileBytes(File("cd/game_02.wav"), PcmWav(100 * 2352));
  fs::create_directories(File("disc"));
  fs::copy_file(File("cd/game.iso"), File("disc/d.bin"));
  std::string cue = "FILE \"d.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
  WriteFileBytes(File("disc/d.cue"), Bytes(cue.begin(), cue.end()));
  const Bytes stored(iso.begin() + 32768, iso.end());
  for (int compress : {1, 2}) {
    SCOPED_TRACE("COMPRESS=" + std::to_string(compress));
    Settings(compress, compress == 2 ? "LEVEL=9\n" : "");
    RunResult r = runner.Run("cd/game.iso disc/d.cue", compress == 1 ? "" : "ok\nok\n");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* image : {"cd/game.vzi", "disc/d.vzi"}) {
      ImageStreams im = ReadImage(File(image));
      ASSERT_EQ(im.blocks.size(), 1u) << image;
      EXPECT_EQ(im.modes[0], compress == 1 ? 1 : 5) << image;
      EXPECT_TRUE(im.blocks[0] == stored) << image;
      EXPECT_LT(fs::file_size(File(image)), 10102 + stored.size()) << image;
    }
    EXPECT_EQ(ReadImage(File("cd/game.vzi")).modes[1], 2) << "the WAV track";
  }
}

// Raw tracks have no compressed form: stored as they are, and the verbose
// report says so.
TEST_F(CompressedPacking, RawTracksStayUncompressed) {
  Bytes raw = NumberedBlocks(0, 40, 2352);
  fs::create_directories(File("r"));
  WriteFileBytes(File("r/x.bin"), raw);
  Settings(2, "[VZI2ISO_MISC]\nVERBOSE=1\n");
  RunResult r = runner.Run("r/x.bin");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("track 01 is a RAW (2352) track\nraw tracks are stored uncompressed"),
            std::string::npos)
      << r.err;
  ImageStreams im = ReadImage(File("r/x.vzi"));
  ASSERT_EQ(im.modes.size(), 1u);
  EXPECT_EQ(im.modes[0], 3);
}

std::string Sha1Of(const std::string& path) {
  std::string out;
  FILE* p = popen(("sha1sum '" + path + "'").c_str(), "r");
  char line[128];
  if (p && fgets(line, sizeof line, p)) out.assign(line, 40);
  if (p) pclose(p);
  return out;
}

// A CUE/BIN of MODE1/2352 sectors, as -c writes it of an ISO: compressed as
// 2048-byte blocks when every sector rebuilds from its data, raw (as it is)
// when one does not; either way -c, -v and extraction give back what went
// in. The volume spans several batches of the encoder, so a sector near the
// end undoes a stream already partly written.
TEST_F(CompressedPacking, Mode1SectorsStoredAsBlocksWhenEveryOneRebuilds) {
  Bytes iso = DocIso("iso/game.iso", 3000000);
  Settings(0);
  ASSERT_EQ(runner.Run("iso/game.iso").status, 0);
  ASSERT_EQ(runner.Run("-c iso/game.vzi").status, 0);
  const Bytes bin = ReadFileBytes(File("iso/game.bin"));
  const Bytes cue = ReadFileBytes(File("iso/game.cue"));
  ASSERT_EQ(bin.size(), iso.size() / 2048 * 2352);
  const size_t sectors = bin.size() / 2352;
  ASSERT_GT(sectors, size_t(1300));

  struct Case {
    const char* name;
    size_t sector;  // the sector changed (0: none)
    size_t offset;  // its byte changed
    int mode;       // the track's mode in the image's directory
  } cases[] = {
      {"intact", 0, 0, 5},
      {"user data", sectors - 3, 16 + 100, 3},  // its EDC and parity no longer hold
      {"address", 40, 14, 3},                   // a header that names another frame
      {"zero field", 700, 2070, 3},
  };
  Settings(2, "[VZI2ISO_MISC]\nVERBOSE=1\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(File("redump"));
    fs::create_directories(File("redump"));
    Bytes changed = bin;
    if (c.sector) changed[c.sector * 2352 + c.offset] ^= 0x01;
    WriteFileBytes(File("redump/game.bin"), changed);
    WriteFileBytes(File("redump/game.cue"), cue);
    const std::string sha1 = Sha1Of(File("redump/game.bin"));
    RunResult r = runner.Run("redump/game.cue");
    ASSERT_EQ(r.status, 0) << r.err;
    ImageStreams im = ReadImage(File("redump/game.vzi"));
    ASSERT_EQ(im.modes.size(), 1u);
    EXPECT_EQ(im.modes[0], c.mode);
    if (c.mode == 5) {
      EXPECT_NE(r.err.find("track 01: every MODE1 (2352) sector rebuilds exactly"), std::string::npos)
          << r.err;
      // As small as the same disc packed from its ISO.
      Settings(2);
      ASSERT_EQ(runner.Run("iso/game.iso", "ok\n").status, 0);
      Settings(2, "[VZI2ISO_MISC]\nVERBOSE=1\n");
      EXPECT_LE(fs::file_size(File("redump/game.vzi")), fs::file_size(File("iso/game.vzi")) * 101 / 100);
    } else {
      EXPECT_NE(r.err.find("the sector of block " + std::to_string(c.sector) + " does not rebuild"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(fs::file_size(File("redump/game.vzi")), 10102 + (sectors - 16) * 2352) << "stored as it is";
    }
    fs::rename(File("redump/game.bin"), File("redump/source.bin"));
    ASSERT_EQ(runner.Run("-c redump/game.vzi", "ok\n").status, 0);
    EXPECT_TRUE(ReadFileBytes(File("redump/game.bin")) == changed) << "-c gives the sectors back";
    RunResult v = runner.Run("-v redump/game.vzi");
    EXPECT_NE(v.out.find(sha1), std::string::npos) << v.out;
    runner.WriteSettings("[VZI2ISO_XA]\nOUTPUT_BLOCK=2048\n[VZI2ISO_MISC]\nWARN_XA=0\n");
    ASSERT_EQ(runner.Run("redump/game.vzi").status, 0);
    if (c.sector == 0) {
      EXPECT_TRUE(ReadFileBytes(File("redump/game_01.iso")) == iso) << "extraction: the volume";
    }
    Settings(2, "[VZI2ISO_MISC]\nVERBOSE=1\n");
  }
}

// The system area of a MODE1/2352 track (its first 16 sectors, which an
// image never stores) is judged sector by sector, whole, as the stored
// sectors are: one that differs from what an image gives back (a reserved
// byte, an address of its own with EDC and ECC that hold) is reported as
// lost, and the track is never said to rebuild exactly. Packed from the
// sheet and from the BIN file alone.
TEST_F(CompressedPacking, SystemAreaJudgedSectorBySector) {
  Bytes disc(16 * 2352, 0);
  SynthesizeSystemArea(disc.data(), 1);
  Append(&disc, Mode1Sectors(40, 16));
  const std::string sheet = "FILE \"g.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
  struct Case {
    const char* name;
    int sector;  // the first that differs, -1: none
  } cases[] = {{"as an image gives it back", -1}, {"a reserved byte", 0}, {"an address of its own", 5}};
  Settings(2, "[VZI2ISO_MISC]\nVERBOSE=1\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bin = disc;
    if (c.sector == 0) bin[2069] = 1;
    if (c.sector == 5) {
      uint8_t* sector = bin.data() + 5 * 2352;
      BuildSectorHead(sector, 99, 1);
      FillMode1Tail(sector);
    }
    fs::remove_all(File("s"));
    runner.Put("s/g.bin", bin);
    runner.Put("s/g.cue", Bytes(sheet.begin(), sheet.end()));
    const std::string lost = "The first 16 sectors of " + File("s/g.bin") +
                             " (the system area) differ from the ones an image gives back, from sector ";
    RunResult r = runner.Run("s/g.cue");
    ASSERT_EQ(r.status, 0) << r.err;
    const bool exact = r.err.find("every MODE1 (2352) sector rebuilds exactly") != std::string::npos;
    if (c.sector < 0) {
      EXPECT_TRUE(exact) << r.err;
      EXPECT_EQ(r.err.find(lost), std::string::npos) << r.err;
    } else {
      EXPECT_FALSE(exact) << r.err;
      EXPECT_NE(r.err.find(lost + std::to_string(c.sector) + " on"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("every MODE1 (2352) sector after the system area rebuilds exactly"),
                std::string::npos)
          << r.err;
    }
    fs::remove(File("s/g.cue"));
    fs::remove(File("s/g.vzi"));
    r = runner.Run("s/g.bin");  // the raw file alone
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.sector < 0)
      EXPECT_EQ(r.err.find(lost), std::string::npos) << r.err;
    else
      EXPECT_NE(r.err.find(lost + std::to_string(c.sector) + " on"), std::string::npos) << r.err;
  }
}

// A compressed image cannot be made in place: a new image is written and the
// source stays as it was.
TEST_F(CompressedPacking, NotInPlace) {
  Bytes iso = DocIso("p/g.iso");
  Settings(1, "OVERWRITE=1\n");
  RunResult r = runner.Run("p/g.iso");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Overwrite conversion is disabled for a compressed image"), std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFileBytes(File("p/g.iso")), iso);
  EXPECT_TRUE(ReadImage(File("p/g.vzi")).blocks.at(0) == Bytes(iso.begin() + 32768, iso.end()));
}

TEST_F(CompressedPacking, DiskFullLeavesNoImage) {
  DocIso("f/g.iso");
  Settings(2);
  RunResult r = runner.Run("f/g.iso", "", "trap '' XFSZ; ulimit -f 40");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Failed in writing to " + File("f/g.vzi")), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(File("f/g.vzi")));
  EXPECT_FALSE(fs::exists(File("f/g.vzi.new")));
}

}  // namespace
