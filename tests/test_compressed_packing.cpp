// Packing with compression on, through the real program in terminal mode:
// both packing paths write both codings, and every image decodes with our
// own reader to the blocks it was made from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "disc_image.h"
#include "image_builder.h"
#include "program_runner.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

class CompressedPacking : public ::testing::Test {
 protected:
  CompressedPacking() : runner(VZI_PROGRAM) {}
  std::string File(const std::string& name) { return runner.File(name); }
  void Settings(int compress, const std::string& more = "") {
    runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\nVERIFY=1\nCOMPRESS=" + std::to_string(compress) + "\n" + more);
  }
  // A volume of documentation files (text and gzip files), made by genisoimage.
  Bytes DocIso(const std::string& as) {
    fs::create_directories(File("docsrc"));
    uintmax_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator("/usr/share/doc", ec); !ec && it != fs::end(it) && total < 400000;
         it.increment(ec)) {
      if (!it->is_regular_file() || it->is_symlink()) continue;
      fs::path to = File("docsrc/" + std::to_string(total) + "_" + it->path().filename().string());
      if (fs::copy_file(it->path(), to, ec)) total += fs::file_size(to);
    }
    fs::create_directories(fs::path(File(as)).parent_path());
    EXPECT_EQ(std::system(("genisoimage -quiet -R -o '" + File(as) + "' '" + File("docsrc") + "'").c_str()), 0);
    return ReadFileBytes(File(as));
  }
  ProgramRunner runner;
};

struct ImageStreams {
  std::vector<int> modes;      // directory mode of every track
  std::vector<Bytes> blocks;   // stored blocks of every stream (a first track's from block 16 on)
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
    if (s->track->number != 0) data.insert(data.end(), run.buffer.begin(), run.buffer.begin() + n * run.blockSize);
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
  EXPECT_NE(r.err.find("track 01 is a RAW (2352) track\nraw tracks are stored uncompressed"), std::string::npos)
      << r.err;
  ImageStreams im = ReadImage(File("r/x.vzi"));
  ASSERT_EQ(im.modes.size(), 1u);
  EXPECT_EQ(im.modes[0], 3);
}

// A compressed image cannot be made in place: a new image is written and the
// source stays as it was.
TEST_F(CompressedPacking, NotInPlace) {
  Bytes iso = DocIso("p/g.iso");
  Settings(1, "OVERWRITE=1\n");
  RunResult r = runner.Run("p/g.iso");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Overwrite conversion is disabled for a compressed image"), std::string::npos) << r.err;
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
