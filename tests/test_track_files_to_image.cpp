// Packing track files into an image, through the real program in terminal mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "disc_image.h"
#include "image_builder.h"
#include "path_utils.h"
#include "program_runner.h"
#include "test_files.h"

namespace {

// Runs the real program on files in the runner's folder, then opens the image it leaves behind.
// The settings written in the constructor turn the manual setup off, so a run goes ahead without
// the track list question. Both file helpers create the parent folder first, and Copy needs a name
// that is not taken yet.
class Packing : public ::testing::Test {
 protected:
  Packing() : runner(VZI_PROGRAM) { runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\n"); }
  std::string File(const std::string& name) { return runner.File(name); }
  void Copy(const std::string& fixture, const std::string& as) {
    std::filesystem::create_directories(std::filesystem::path(File(as)).parent_path());
    std::filesystem::copy_file(TestDataPath("probes/" + fixture), File(as));
  }
  void Write(const std::string& as, const Bytes& bytes) {
    std::filesystem::create_directories(std::filesystem::path(File(as)).parent_path());
    WriteFileBytes(File(as), bytes);
  }
  ProgramRunner runner;
};

// Every stored block of the image's first stream, from block 16 on.
Bytes StoredBlocks(const std::string& path) {
  auto im = std::make_unique<DiscImage>();
  if (!OpenImage(path.c_str(), im.get())) return {};
  StreamRecord* s = im->currentStream;
  BlockRun run{};
  // The block size has to be in the run before the first read, and it also turns block counts into
  // bytes below.
  run.blockSize = s->track->blockSize;
  Bytes out;
  int n = ReadFirstRun(im.get(), &run);
  // A read may fill just part of the buffer, so n blocks are taken and not the whole of it. The
  // loop ends when a read gives nothing or when the stream has delivered the track's full length.
  while ((n = ReadNextRun(im.get(), &run)) > 0) {
    out.insert(out.end(), run.buffer.begin(), run.buffer.begin() + size_t(n) * size_t(run.blockSize));
    if (s->blocksDone >= s->track->length) break;
  }
  CloseImage(im.get());
  return out;
}

TEST_F(Packing, IsoWithTheWavsOfItsFolder) {
  Copy("plain.iso", "cd/game.iso");
  // Track 3 is written before track 2, so the expected order has to come from the names and not
  // from the order of creation.
  Write("cd/game_03.wav", PcmWav(200 * 2352));
  Write("cd/game_02.wav", PcmWav(300 * 2352));
  RunResult r = runner.Run("cd/game.iso");
  ASSERT_EQ(r.status, 0) << r.err;
  auto im = std::make_unique<DiscImage>();
  ASSERT_EQ(OpenImage(File("cd/game.vzi").c_str(), im.get()), 1);
  EXPECT_STREQ(im->description, "TESTVOL") << "the volume identifier";
  ASSERT_EQ(im->trackCount, 3);
  EXPECT_EQ(im->tracks[0].type, kTrackData);
  EXPECT_STREQ(FileNamePart(im->tracks[1].sourcePath.c_str()), "game_02.wav");
  // A gap of 150 sectors, two seconds, separates the data from the first audio track.
  EXPECT_EQ(im->tracks[1].start, im->tracks[0].length + 150);
  EXPECT_EQ(im->tracks[2].length, 200);
  CloseImage(im.get());
  Bytes iso = ReadFileBytes(File("cd/game.iso"));
  // The first 16 blocks of 2048 bytes, 32768 in all, are not stored. The file is therefore 10102
  // bytes longer than the rest of the volume, and no .new file may remain after a good run.
  EXPECT_EQ(StoredBlocks(File("cd/game.vzi")), Bytes(iso.begin() + 32768, iso.end()));
  EXPECT_EQ(std::filesystem::file_size(File("cd/game.vzi")), 10102 + iso.size() - 32768);
  EXPECT_FALSE(std::filesystem::exists(File("cd/game.vzi.new")));
}

// An image that ends inside a block keeps those bytes: the last block is
// stored whole, completed with zeros.
TEST_F(Packing, CutShortLastBlockIsCompletedWithZeros) {
  Bytes iso = ReadFileBytes(TestDataPath("probes/plain.iso"));
  iso.insert(iso.end(), 1000, 0x5A);
  Write("cd/game.iso", iso);
  RunResult r = runner.Run("cd/game.iso");
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes expected(iso.begin() + 32768, iso.end());
  // The file ends 1000 bytes into a block, so 2048 - 1000 = 1048 zeros complete it.
  expected.resize(expected.size() + 1048, 0);
  EXPECT_EQ(StoredBlocks(File("cd/game.vzi")), expected);
  EXPECT_EQ(std::filesystem::file_size(File("cd/game.vzi")), 10102 + expected.size());
}

TEST_F(Packing, NamesAndAudioPlacement) {
  Copy("plain.iso", "a/disc001.iso");
  Copy("plain.iso", "b/track5.iso");
  // Two files in one run give two images, each beside its source. The 001 of disc001 is taken as a
  // track number, while track5 keeps its name.
  RunResult r = runner.Run("a/disc001.iso b/track5.iso");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(File("a/disc.vzi"))) << "the track number is dropped";
  EXPECT_TRUE(std::filesystem::exists(File("b/track5.vzi")));

  // Started on a WAV: an audio disc named after the folder's files; MP3s wrapped beside it.
  Write("m/song_01.wav", PcmWav(100 * 2352));
  Copy("stereo128.mp3", "m/song_02.mp3");
  r = runner.Run("m/song_01.wav");
  ASSERT_EQ(r.status, 0) << r.err;
  auto im = std::make_unique<DiscImage>();
  ASSERT_EQ(OpenImage(File("m/song.vzi").c_str(), im.get()), 1);
  EXPECT_EQ(im->trackCount, 2);
  // An image without a data track has no stream, and its description is the name shared by the
  // files, not a volume identifier.
  EXPECT_EQ(im->streamCount, 0);
  EXPECT_STREQ(im->description, "song");
  CloseImage(im.get());
  EXPECT_TRUE(std::filesystem::exists(File("m/song_02.wav"))) << "the MP3 wrapped beside the image";
}

TEST_F(Packing, WavFromAnotherFolderIsCopied) {
  runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\n[ISO2VZI_FOLDER]\nMODE=0\nNAME='" + File("out") +
                       "'\n");
  // The output folder must exist before the run; the program reports a missing one as a failure.
  std::filesystem::create_directories(File("out"));
  Copy("plain.iso", "src/x.iso");
  Write("src/x_02.wav", PcmWav(50 * 2352));
  RunResult r = runner.Run("src/x.iso");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(File("out/x.vzi")));
  EXPECT_EQ(ReadFileBytes(File("out/x_02.wav")), ReadFileBytes(File("src/x_02.wav")));
}

TEST_F(Packing, SeventyTracksAtMost) {
  // Counting from 100 gives all names three digits, so that order by name is also order by number.
  // Of the 75 files 70 become tracks, and the run still ends with status 0.
  for (int i = 0; i < 75; i++) Write("many/t" + std::to_string(100 + i) + ".wav", PcmWav(2352));
  RunResult r = runner.Run("many/t100.wav");
  ASSERT_EQ(r.status, 0) << r.err;
  auto im = std::make_unique<DiscImage>();
  ASSERT_EQ(OpenImage(File("many/t100.vzi").c_str(), im.get()), 1);
  EXPECT_EQ(im->trackCount, 70);
  CloseImage(im.get());
}

TEST_F(Packing, QuestionsAndRefusals) {
  Copy("plain.iso", "q/g.iso");
  ASSERT_EQ(runner.Run("q/g.iso").status, 0);
  Bytes first = ReadFileBytes(File("q/g.vzi"));
  // The same file is given twice and both overwrite questions are declined, so two answers are
  // needed. Both count as skipped, the status stays 0, and the image keeps its old bytes.
  RunResult r = runner.Run("q/g.iso q/g.iso", "cancel\ncancel\n");
  EXPECT_EQ(r.status, 0) << "declining to overwrite skips the file";
  EXPECT_NE(r.err.find("already exist"), std::string::npos);
  EXPECT_NE(r.err.find(File("q/g.vzi") + " was not overwritten"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("2 files: 0 done, 2 skipped, 0 failed"), std::string::npos)
      << "the run goes on: " << r.err;
  EXPECT_EQ(ReadFileBytes(File("q/g.vzi")), first);

  // A length of 1000 is no multiple of a block size, so the file cannot become a track. This is a
  // failure with status 1, unlike a declined overwrite.
  Write("q/odd.bin", Bytes(1000, 1));
  r = runner.Run("q/odd.bin");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Failed in the addition to track list of " + File("q/odd.bin")), std::string::npos);

  runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=1\n");
  r = runner.Run("q/g.iso", "cancel\n");  // the track list: cancel
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Track Edit"), std::string::npos) << r.err;

  runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\n[ISO2VZI_FOLDER]\nMODE=0\nNAME='/no/such/folder'\n");
  r = runner.Run("q/g.iso");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Can't create /no/such/folder/g.vzi"), std::string::npos) << r.err;
}

TEST_F(Packing, DiskFullDeletesTheImage) {
  Copy("plain.iso", "f/g.iso");
  // Ignoring XFSZ makes a write past the size limit fail with an error instead of killing the
  // program, so it can report the failure and delete the partial image. The limit is far below the
  // size of the image.
  RunResult r = runner.Run("f/g.iso", "", "trap '' XFSZ; ulimit -f 20");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Failed in writing to " + File("f/g.vzi")), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(File("f/g.vzi")));
  EXPECT_FALSE(std::filesystem::exists(File("f/g.vzi.new")));
  EXPECT_EQ(ReadFileBytes(File("f/g.iso")), ReadFileBytes(TestDataPath("probes/plain.iso")));
}

}  // namespace
