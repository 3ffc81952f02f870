// --mount: an image shown through FUSE as the files -c and extraction write,
// checked byte for byte against them, read by cdrdao and bchunk, read at
// random, with a damaged chunk, and ended by fusermount3 and by SIGTERM.
// Needs /dev/fuse (and the right to use it): without it each test says so
// and is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "byte_io.h"
#include "cd_address.h"
#include "foreign_images.h"
#include "image_builder.h"
#include "program_runner.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

bool FuseUsable() {
  return access("/dev/fuse", R_OK | W_OK) == 0 && system("command -v fusermount3 >/dev/null") == 0;
}

bool IsMounted(const std::string& folder) {
  std::ifstream mounts("/proc/self/mounts");
  std::string device, point, rest;
  while (mounts >> device >> point && std::getline(mounts, rest))
    if (point == folder) return true;
  return false;
}

bool WaitFor(const std::function<bool()>& done, int seconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Processes whose command line names `text` (the test's own folder).
// A process may end while it is looked at: its files then read as empty.
bool ProcessNaming(const std::string& text) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    std::string line;
    try {
      std::ifstream in(it->path() / "cmdline");
      line.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
      continue;
    }
    if (line.find(text) != std::string::npos && it->path().filename() != std::to_string(getpid()))
      return true;
  }
  return false;
}

// A volume of text that compresses well and has long back references, so
// that High Compress chunks refer to the window of the chunk before.
void MakeIso(const std::string& iso, const std::string& scratch, size_t bytes) {
  fs::create_directories(scratch);
  const char* words[] = {"track", "sector", "window", "chunk", "disc",
                         "image", "block",  "frame",  "lead",  "gap"};
  std::mt19937 random(7);
  std::string text;
  while (text.size() < bytes) text += std::string(words[random() % 10]) + (random() % 9 ? " " : "\n");
  WriteFileBytes(scratch + "/text.txt", Bytes(text.begin(), text.end()));
  ASSERT_EQ(system(("genisoimage -quiet -o '" + iso + "' '" + scratch + "' 2>/dev/null").c_str()), 0);
  fs::remove_all(scratch);
}

// Sorted names of a folder's files.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// pread of `size` bytes; errno kept for the caller.
ssize_t ReadAt(const std::string& path, int64_t offset, size_t size, Bytes* out) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  out->assign(size, 0);
  ssize_t n = pread(fd, out->data(), size, offset);
  int saved = errno;
  close(fd);
  errno = saved;
  if (n >= 0) out->resize(size_t(n));
  return n;
}

// An image of one data track, blocks 16-39.
Bytes OneTrackImage() {
  Bytes image = MultiTrackImage({{0x41, MsfFromBlock(16), 16, 40, 0, 10102, ""}});
  Append(&image, NumberedBlocks(16, 24, 2048));
  return image;
}

class Mount : public ::testing::Test {
 protected:
  Mount() : runner(VZI_PROGRAM) {}
  void SetUp() override {
    if (!FuseUsable()) GTEST_SKIP() << "/dev/fuse or fusermount3 is not usable here: the mount is not tested";
    fs::create_directories(File("mnt"));
  }
  void TearDown() override {
    if (IsMounted(File("mnt"))) system(("fusermount3 -u '" + File("mnt") + "'").c_str());
    WaitFor([&] { return !ProcessNaming(runner.dir().path()); }, 5);
  }
  std::string File(const std::string& name) { return runner.File(name); }
  // Packs cd/game.iso and the WAV beside it with the coding, and writes
  // what -c and extraction make of the image into out/.
  void PackAndConvert(int compress, const std::string& extra = "") {
    runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\nCOMPRESS=" + std::to_string(compress) +
                         "\n[VZI2ISO_MISC]\nWARN_XA=0\n" + extra);
    RunResult r = runner.Run("cd/game.iso");
    ASSERT_EQ(r.status, 0) << r.err;
    fs::create_directories(File("out"));
    for (const char* f : {"game.vzi", "game_02.wav"})
      fs::copy_file(File(std::string("cd/") + f), File(std::string("out/") + f));
    r = runner.Run("-c out/game.vzi");
    ASSERT_EQ(r.status, 0) << r.err;
    r = runner.Run("out/game.vzi");
    ASSERT_EQ(r.status, 0) << r.err;
    fs::remove(File("out/game.vzi"));
    fs::remove(File("out/game_02.wav"));
  }
  void PutDisc(size_t isoBytes) {
    fs::create_directories(File("cd"));
    MakeIso(File("cd/game.iso"), File("scratch"), isoBytes);
    Bytes wav = PcmWav(100 * 2352 + 1000);  // a part sector at the end: padded with silence
    for (size_t i = 44; i < wav.size(); i++) wav[i] = uint8_t(i * 13 + i / 2352);
    runner.Put("cd/game_02.wav", wav);
  }
  ProgramRunner runner;
};

// Every file of the mount is exactly the file -c or extraction writes, in
// whole and at random places; plain, LZ and High Compress images.
class MountCodings : public Mount, public ::testing::WithParamInterface<int> {};

TEST_P(MountCodings, FilesEqualWhatCAndExtractionWrite) {
  PutDisc(3 << 20);
  PackAndConvert(GetParam());
  RunResult r = runner.Run("--mount cd/game.vzi mnt");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(IsMounted(File("mnt")));
  ASSERT_EQ(Names(File("mnt")), Names(File("out")));
  std::set<std::string> expected = {"game.cue", "game (Track 1).bin", "game (Track 2).bin", "game_01.iso"};
  EXPECT_EQ(Names(File("mnt")), expected);
  // Random reads first: for High Compress, before any read-through.
  Bytes bin = ReadFileBytes(File("out/game (Track 1).bin"));
  std::mt19937 random(GetParam());
  for (int i = 0; i < 200; i++) {
    int64_t offset = int64_t(random() % (bin.size() - 2352));
    Bytes got;
    ASSERT_EQ(ReadAt(File("mnt/game (Track 1).bin"), offset, 2352, &got), 2352);
    ASSERT_EQ(got, Bytes(bin.begin() + offset, bin.begin() + offset + 2352)) << "at " << offset;
  }
  // Every file whole, two readers at once.
  Bytes iso;
  std::thread other([&] { iso = ReadFileBytes(File("mnt/game_01.iso")); });
  for (const std::string& name : expected) {
    if (name != "game_01.iso") {
      EXPECT_EQ(ReadFileBytes(File("mnt/" + name)), ReadFileBytes(File("out/" + name))) << name;
    }
  }
  other.join();
  EXPECT_EQ(iso, ReadFileBytes(File("out/game_01.iso")));
  EXPECT_EQ(fs::last_write_time(File("mnt/game.cue")), fs::last_write_time(File("cd/game.vzi")));

  // Read-only.
  EXPECT_LT(open(File("mnt/game.cue").c_str(), O_WRONLY), 0);
  EXPECT_EQ(errno, EROFS);
  EXPECT_LT(open(File("mnt/new.txt").c_str(), O_WRONLY | O_CREAT, 0644), 0);
  EXPECT_EQ(errno, EROFS);

  ASSERT_EQ(system(("fusermount3 -u '" + File("mnt") + "'").c_str()), 0);
  EXPECT_FALSE(IsMounted(File("mnt")));
  EXPECT_TRUE(WaitFor([&] { return !ProcessNaming(runner.dir().path()); }))
      << "the server ends with its mount";
}

INSTANTIATE_TEST_SUITE_P(Codings, MountCodings, ::testing::Values(0, 1, 2), [](const auto& info) {
  return std::string(info.param == 0 ? "Plain" : info.param == 1 ? "Lz" : "HighCompress");
});

// A real raw disc as one BIN: cdrdao and bchunk read the mounted sheet, and
// bchunk's track is the mounted extraction of it.
TEST_F(Mount, RawDiscSheetReadByCdrdaoAndBchunk) {
  runner.Put("in/isofs-m1.bin", ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin")));
  runner.Put("in/isofs-m1.cue", ReadFileBytes(TestDataPath("libcdio/isofs-m1.cue")));
  runner.WriteSettings(
      "[ISO2VZI_MODE]\nMANUAL_SETUP=0\n[VZI2CUE]\nSINGLE_BIN=1\n[VZI2ISO_XA]\nOUTPUT_BLOCK=2048\n");
  ASSERT_EQ(runner.Run("in/isofs-m1.cue").status, 0);
  RunResult r = runner.Run("-m in/isofs-m1.vzi mnt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Names(File("mnt")), (std::set<std::string>{"isofs-m1.bin", "isofs-m1.cue", "isofs-m1_01.iso"}));
  EXPECT_EQ(ReadFileBytes(File("mnt/isofs-m1.bin")), ReadFileBytes(File("in/isofs-m1.bin")));
  const std::string mnt = File("mnt");
  EXPECT_EQ(system(("cd '" + mnt + "' && cdrdao show-toc isofs-m1.cue >/dev/null 2>&1").c_str()), 0);
  ASSERT_EQ(system(("cd '" + File("in") + "' && bchunk '" + mnt + "/isofs-m1.bin' '" + mnt +
                    "/isofs-m1.cue' b >/dev/null")
                       .c_str()),
            0);
  EXPECT_EQ(ReadFileBytes(File("in/b01.iso")), ReadFileBytes(File("mnt/isofs-m1_01.iso")));
  r = runner.Run("--unmount mnt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(IsMounted(File("mnt")));
}

// Another tool's disc image: a Nero file shown as the CUE/BIN and track
// file -c and extraction write of it, the sheet read by cdrdao and bchunk;
// a CloneCD image cut short gives EIO where its sectors end.
TEST_F(Mount, DiscImagesShownAsTheirCueBin) {
  Bytes data = ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin"));
  fs::create_directories(File("in"));
  Bytes disc = WriteDiscInEveryForm(File("in"), data, ReadFileBytes(TestDataPath("cue/libcdio/cdda.bin")));
  fs::create_directories(File("out"));
  runner.WriteSettings(
      "[VZI2CUE]\nSINGLE_BIN=1\n[VZI2ISO_XA]\nOUTPUT_BLOCK=2048\n[VZI2ISO_FOLDER]\nMODE=0\nNAME='" +
      File("out") + "'\n");
  ASSERT_EQ(runner.Run("-c in/n.nrg").status, 0);
  RunResult r = runner.Run("--mount in/n.nrg mnt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Names(File("mnt")), (std::set<std::string>{"n.bin", "n.cue", "n_01.iso"}));
  EXPECT_EQ(ReadFileBytes(File("mnt/n.bin")), disc);
  EXPECT_EQ(ReadFileBytes(File("mnt/n.cue")), ReadFileBytes(File("out/n.cue")));
  const std::string mnt = File("mnt");
  EXPECT_EQ(system(("cd '" + mnt + "' && cdrdao show-toc n.cue >/dev/null 2>&1").c_str()), 0);
  ASSERT_EQ(
      system(
          ("cd '" + File("in") + "' && bchunk '" + mnt + "/n.bin' '" + mnt + "/n.cue' b >/dev/null").c_str()),
      0);
  EXPECT_EQ(ReadFileBytes(File("in/b01.iso")), ReadFileBytes(File("mnt/n_01.iso")));
  Bytes user;
  for (size_t at = 0; at < data.size(); at += 2352)
    user.insert(user.end(), data.begin() + at + 16, data.begin() + at + 2064);
  EXPECT_EQ(ReadFileBytes(File("mnt/n_01.iso")), user);
  ASSERT_EQ(runner.Run("--unmount mnt").status, 0);

  Bytes img = disc;
  img.resize(500 * 2352);  // the audio track ends early: its sectors from LBA 500 on are missing
  runner.Put("in/c.img", img);
  r = runner.Run("--mount in/c.ccd mnt");
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes got;
  // (a read fails by whole pages: sector 499 shares one with sector 500)
  EXPECT_EQ(ReadAt(File("mnt/c.bin"), 498 * 2352, 2352, &got), 2352);
  EXPECT_EQ(got, Bytes(disc.begin() + 498 * 2352, disc.begin() + 499 * 2352));
  EXPECT_EQ(ReadAt(File("mnt/c.bin"), 500 * 2352, 2352, &got), -1);
  EXPECT_EQ(errno, EIO);
  ASSERT_EQ(runner.Run("--unmount mnt").status, 0);
}

// Music in a pregap (a per-track BIN with INDEX 00 inside): the mount shows
// the very files -c writes, the gap's sound and indexes included.
TEST_F(Mount, SoundInAPregapShownAsCWritesIt) {
  Bytes sound(200 * 2352);
  for (size_t i = 0; i < sound.size(); i++) sound[i] = uint8_t(1 + i % 251);
  fs::create_directories(File("in"));
  runner.Put("in/t1.bin", Bytes(sound.begin(), sound.begin() + 100 * 2352));
  runner.Put("in/t2.bin", Bytes(sound.begin() + 100 * 2352, sound.end()));
  const std::string sheet =
      "FILE \"t1.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\nFILE \"t2.bin\" BINARY\n"
      "  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:30\n";
  runner.Put("in/g.cue", Bytes(sheet.begin(), sheet.end()));
  fs::create_directories(File("out"));
  runner.WriteSettings("[VZI2ISO_FOLDER]\nMODE=0\nNAME='" + File("out") + "'\n");
  ASSERT_EQ(runner.Run("-c in/g.cue").status, 0);
  RunResult r = runner.Run("--mount in/g.cue mnt");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"g.cue", "g (Track 1).bin", "g (Track 2).bin"})
    EXPECT_EQ(ReadFileBytes(File(std::string("mnt/") + name)),
              ReadFileBytes(File(std::string("out/") + name)))
        << name;
  EXPECT_EQ(ReadFileBytes(File("mnt/g (Track 2).bin")), ReadFileBytes(File("in/t2.bin")));
  ASSERT_EQ(runner.Run("--unmount mnt").status, 0);
}

// A High Compress chunk that does not decode: its sectors give EIO, named
// with track and LBA on standard error; sectors before it, and those of the
// next run of chunks (the encoder starts those afresh), are still right. SIGTERM then ends the mount.
TEST_F(Mount, DamagedChunkGivesEioAndSigtermUnmounts) {
  PutDisc(3 << 20);
  PackAndConvert(2);
  Bytes image = ReadFileBytes(File("cd/game.vzi"));
  const uint32_t table = GetU32LE(image.data() + 512 + 9);  // record 0's data offset
  const int damaged = 20;
  const uint32_t chunk = GetU32LE(image.data() + table + 4 * damaged);
  ASSERT_TRUE(GetU16LE(image.data() + chunk) & 0x8000) << "a compressed chunk";
  image[chunk + 2] = uint8_t((image[chunk + 2] & 0xF0) | 5);  // a block header that does not exist
  WriteFileBytes(File("cd/game.vzi"), image);

  const std::string cmd =
      "cd '" + runner.dir().path() + "' && exec env LANG=C ./VZIUtil --mount -f cd/game.vzi mnt 2>.log";
  pid_t server = fork();
  if (server == 0) {
    execl("/bin/sh", "sh", "-c", cmd.c_str(), (char*)nullptr);
    _exit(127);
  }
  ASSERT_TRUE(WaitFor([&] { return IsMounted(File("mnt")) && fs::exists(File("mnt/game.cue")); }));
  Bytes bin = ReadFileBytes(File("out/game (Track 1).bin")), got;
  const int64_t firstBad = (16 + 16 * damaged) * 2352;  // the first track's chunks begin at block 16
  EXPECT_EQ(ReadAt(File("mnt/game (Track 1).bin"), firstBad + 5 * 2352, 2352, &got), -1);
  EXPECT_EQ(errno, EIO);
  // Reads go through the page cache, so a sector that shares a 4 KiB page
  // with the damaged chunk fails with it: the good ones are a page away.
  for (int64_t offset : {int64_t(0), firstBad - 3 * 2352, firstBad + 16 * 16 * 2352}) {
    ASSERT_EQ(ReadAt(File("mnt/game (Track 1).bin"), offset, 2352, &got), 2352) << offset;
    EXPECT_EQ(got, Bytes(bin.begin() + offset, bin.begin() + offset + 2352)) << offset;
  }
  EXPECT_EQ(ReadAt(File("mnt/game_01.iso"), (16 + 16 * damaged) * 2048, 4096, &got), -1);
  EXPECT_EQ(errno, EIO);

  ASSERT_EQ(kill(server, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(server, &status, 0), server);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(IsMounted(File("mnt")));
  Bytes log = ReadFileBytes(File(".log"));
  std::string text(log.begin(), log.end());
  size_t at = text.find("track 01: LBA ");
  ASSERT_NE(at, std::string::npos) << text;
  const int lba = atoi(text.c_str() + at + 14), chunkStart = 16 + 16 * damaged;
  EXPECT_TRUE(lba >= chunkStart && lba < chunkStart + 16) << text;
}

// MP3 tracks held in WAV files are decoded as -c decodes them.
TEST_F(Mount, Mp3TracksEqualWhatCWrites) {
  runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\n");
  runner.Put("m/game.iso", ReadFileBytes(TestDataPath("probes/plain.iso")));
  runner.Put("m/song.mp3", ReadFileBytes(TestDataPath("probes/stereo128.mp3")));
  runner.Put("m/mono.mp3", ReadFileBytes(TestDataPath("probes/mono128.mp3")));
  ASSERT_EQ(runner.Run("m/game.iso").status, 0);
  ASSERT_EQ(runner.Run("--mount m/game.vzi mnt").status, 0);
  RunResult r = runner.Run("-c m/game.vzi");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* bin : {"game (Track 2).bin", "game (Track 3).bin", "game.cue"})
    EXPECT_EQ(ReadFileBytes(File(std::string("mnt/") + bin)), ReadFileBytes(File(std::string("m/") + bin)))
        << bin;
}

// An image removed under the mount: what was not read yet gives EIO.
TEST_F(Mount, ImageRemovedUnderTheMountGivesEio) {
  PutDisc(1 << 20);
  runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\nCOMPRESS=1\n");
  ASSERT_EQ(runner.Run("cd/game.iso").status, 0);
  ASSERT_EQ(runner.Run("--mount cd/game.vzi mnt").status, 0);
  Bytes got;
  ASSERT_EQ(ReadAt(File("mnt/game_01.iso"), 0, 2048, &got), 2048);
  fs::remove(File("cd/game.vzi"));
  EXPECT_EQ(ReadAt(File("mnt/game_01.iso"), 200 * 2048, 2048, &got), -1);
  EXPECT_EQ(errno, EIO);
}

// Raw tracks after the first, one of mode 1 and one of mode 2, with the
// 2336-byte setting: each cut by its own sectors' mode, as extraction cuts
// it (mode 1: the ISO of its user data; mode 2: as the setting says).
TEST_F(Mount, RawLaterTracksCutByTheirSectorsMode) {
  Bytes data = NumberedBlocks(16, 24, 2048), mode1 = RawSectors(1000, 20, 1), mode2 = RawSectors(2000, 20, 2);
  const uint32_t second = 10102 + uint32_t(data.size()), third = second + uint32_t(mode1.size());
  Bytes image = MultiTrackImage({{0x41, MsfFromBlock(16), 16, 40, 0, 10102, ""},
                                 {0x41, MsfFromBlock(1000), 1000, 1020, 3, second, ""},
                                 {0x41, MsfFromBlock(2000), 2000, 2020, 3, third, ""}});
  for (const Bytes* part : {&data, &mode1, &mode2}) Append(&image, *part);
  runner.Put("m.vzi", image);
  runner.WriteSettings("[VZI2ISO_MISC]\nWARN_XA=0\n[VZI2ISO_XA]\nOUTPUT_BLOCK=2336\n");
  RunResult r = runner.Run("--mount m.vzi mnt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(File("mnt/m_02.iso")), Cut(mode1, 16, 2048));
  EXPECT_EQ(ReadFileBytes(File("mnt/m_03.xa")), Cut(mode2, 16, 2336));
  r = runner.Run("m.vzi");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"m_01.iso", "m_02.iso", "m_03.xa"})
    EXPECT_EQ(ReadFileBytes(File(std::string("mnt/") + name)), ReadFileBytes(File(name))) << name;
}

// A track table the other jobs refuse is refused by the mount with the same
// lines, before anything is mounted: a track that ends past any disc (read
// as a BIN of no bytes), and tracks that overlap.
TEST_F(Mount, DamagedTrackTableRefusedAsCRefusesIt) {
  const Bytes data = NumberedBlocks(16, 24, 2048);
  struct Case {
    const char* name;
    std::vector<SlotSpec> slots;
  } cases[] = {
      {"end past any disc", {{0x41, MsfFromBlock(16), 16, 0xFFFFFF00, 0, 10102, ""}}},
      {"overlapping",
       {{0x41, MsfFromBlock(16), 16, 40, 0, 10102, ""}, {0x01, MsfFromBlock(30), 30, 130, 2, 0, "t.wav"}}},
  };
  runner.Put("t.wav", PcmWav(100 * 2352));
  for (const Case& c : cases) {
    Bytes image = MultiTrackImage(c.slots);
    Append(&image, data);
    runner.Put("t.vzi", image);
    RunResult refused = runner.Run("-c t.vzi");
    ASSERT_EQ(refused.status, 1) << c.name;
    RunResult r = runner.Run("--mount t.vzi mnt");
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_FALSE(IsMounted(File("mnt"))) << c.name;
    const std::string line = refused.err.substr(refused.err.find("track"), 30);
    EXPECT_NE(r.err.find(line), std::string::npos) << c.name << ": " << r.err << " against " << refused.err;
  }
}

// A WAV cut short while it is mounted: the sectors it no longer holds give
// EIO, named with track and LBA, never silence.
TEST_F(Mount, WavCutWhileMountedGivesEio) {
  PutDisc(1 << 20);
  PackAndConvert(0);
  const std::string cmd =
      "cd '" + runner.dir().path() + "' && exec env LANG=C ./VZIUtil --mount -f cd/game.vzi mnt 2>.log";
  pid_t server = fork();
  if (server == 0) {
    execl("/bin/sh", "sh", "-c", cmd.c_str(), (char*)nullptr);
    _exit(127);
  }
  ASSERT_TRUE(WaitFor([&] { return IsMounted(File("mnt")) && fs::exists(File("mnt/game.cue")); }));
  ASSERT_EQ(truncate(File("cd/game_02.wav").c_str(), 44 + 40 * 2352), 0);
  const Bytes bin = ReadFileBytes(File("out/game (Track 2).bin"));
  const int64_t gap = int64_t(bin.size()) / 2352 - 101;  // the track's 101 sectors follow its gap
  Bytes got;
  ASSERT_EQ(ReadAt(File("mnt/game (Track 2).bin"), (gap + 10) * 2352, 2352, &got), 2352);
  EXPECT_EQ(got, Bytes(bin.begin() + (gap + 10) * 2352, bin.begin() + (gap + 11) * 2352));
  EXPECT_EQ(ReadAt(File("mnt/game (Track 2).bin"), (gap + 60) * 2352, 2352, &got), -1);
  EXPECT_EQ(errno, EIO);
  ASSERT_EQ(kill(server, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(server, &status, 0), server);
  Bytes log = ReadFileBytes(File(".log"));
  const std::string text(log.begin(), log.end());
  const size_t at = text.find("track 02: LBA ");
  ASSERT_NE(at, std::string::npos) << text;
  // The first sector the file no longer holds, or one read with it.
  const int64_t start = int64_t(fs::file_size(File("out/game (Track 1).bin"))) / 2352 + gap;
  const int64_t lba = atoll(text.c_str() + at + 14);
  EXPECT_TRUE(lba >= start + 40 && lba <= start + 60) << text;
}

// Mistakes are told before anything is mounted, with status 1 (2 for a
// usage error).
TEST_F(Mount, RefusedBeforeMounting) {
  runner.Put("plain.txt", Bytes{'x'});
  runner.Put("not.vzi", Bytes(600, 0));
  runner.Put("full/kept.txt", Bytes{'k'});
  runner.Put("deep/er/not.vzi", Bytes(600, 0));
  struct Case {
    const char* args;
    int status;
    const char* said;
  } cases[] = {
      {"--mount not.vzi missing", 1, "missing is not a folder"},
      {"--mount not.vzi plain.txt", 1, "plain.txt is not a folder"},
      {"--mount not.vzi mnt", 1, "Can't open"},
      // A folder the mount would hide files in: only when asked, and never
      // one holding what the mount reads (the server would wait on itself).
      {"--mount not.vzi full", 1, "full is not empty"},
      {"--mount deep/er/not.vzi deep", 1, "Can't mount on"},
      {"--mount --nonempty deep/er/not.vzi deep/er", 1, "which this mount reads and would hide"},
      // Usage errors.
      {"--mount not.vzi", 2, "Usage: vziutil --mount"},
      {"--mount a b c", 2, "Usage: vziutil --mount"},
      {"--unmount", 2, "Usage: vziutil --mount"},
      // A folder that is no mount of ours is never unmounted.
      {"--unmount full", 1, "full is not a folder vziutil mounted"},
  };
  for (const Case& c : cases) {
    RunResult r = runner.Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.args << ": " << r.err;
    EXPECT_FALSE(IsMounted(File("mnt")));
  }
  EXPECT_TRUE(fs::exists(File("full/kept.txt")));
}

// An image mounted on its own folder would make the server read through
// its own mount and wait for itself forever: refused, also with
// --nonempty; a folder that holds other files is mounted over when asked.
TEST_F(Mount, FolderHoldingAnInputIsRefused) {
  PutDisc(1 << 20);
  runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\n");
  ASSERT_EQ(runner.Run("cd/game.iso").status, 0);
  for (const char* args :
       {"--mount cd/game.vzi cd", "--mount --nonempty cd/game.vzi cd", "-m cd/game.vzi ."}) {
    RunResult r = runner.Run(args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.err.find("Can't mount on"), std::string::npos) << args << ": " << r.err;
    EXPECT_FALSE(IsMounted(File("cd")));
  }
  // The WAV of an audio track lies beside the image: a copy of the image
  // elsewhere still reads it.
  fs::create_directories(File("other"));
  fs::copy_file(File("cd/game.vzi"), File("other/game.vzi"));
  fs::copy_file(File("cd/game_02.wav"), File("other/game_02.wav"));
  runner.Put("mnt/kept.txt", Bytes{'k'});
  RunResult r = runner.Run("--mount other/game.vzi mnt");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is not empty"), std::string::npos) << r.err;
  r = runner.Run("--mount other/game.vzi mnt --nonempty");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(File("mnt/game.cue")));
  EXPECT_FALSE(fs::exists(File("mnt/kept.txt")));
  // Mounting again on the mount is refused: end it first.
  r = runner.Run("--mount --nonempty other/game.vzi mnt");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("already shows a mounted image"), std::string::npos) << r.err;
  ASSERT_EQ(runner.Run("--unmount mnt").status, 0);
  EXPECT_TRUE(fs::exists(File("mnt/kept.txt")));
}

// An image whose name a sheet cannot quote: the mount refuses it as -c
// does, instead of serving a sheet whose FILE line is broken in two.
TEST_F(Mount, NameThatNoSheetCanHoldIsRefused) {
  runner.Put("a\nb.vzi", OneTrackImage());
  RunResult c = runner.Run("-c $'a\\nb.vzi'");
  EXPECT_EQ(c.status, 1);
  RunResult r = runner.Run("--mount $'a\\nb.vzi' mnt");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("can't be written as a CUE sheet"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\\x0a"), std::string::npos) << r.err;
  EXPECT_FALSE(IsMounted(File("mnt")));
}

// A server killed with SIGKILL leaves its mount behind, dead: a new mount
// there is refused with the command that clears it, and that command does.
TEST_F(Mount, StaleMountIsNamedAndCleared) {
  runner.Put("m.vzi", OneTrackImage());
  const std::string cmd =
      "cd '" + runner.dir().path() + "' && exec env LANG=C ./VZIUtil --mount -f m.vzi mnt 2>/dev/null";
  pid_t server = fork();
  if (server == 0) {
    execl("/bin/sh", "sh", "-c", cmd.c_str(), (char*)nullptr);
    _exit(127);
  }
  ASSERT_TRUE(WaitFor([&] { return IsMounted(File("mnt")) && fs::exists(File("mnt/m.cue")); }));
  ASSERT_EQ(kill(server, SIGKILL), 0);
  ASSERT_EQ(waitpid(server, nullptr, 0), server);
  ASSERT_TRUE(IsMounted(File("mnt"))) << "the dead mount stays";
  RunResult r = runner.Run("--mount m.vzi mnt");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("still holds the mount of a program that has ended"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("clear it with: vziutil --unmount '" + File("mnt") + "'"), std::string::npos) << r.err;
  r = runner.Run("--unmount mnt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(IsMounted(File("mnt")));
  r = runner.Run("--mount m.vzi mnt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(File("mnt/m.cue")));
}

// --unmount of a mount that is not ours (here a tmpfs, as root) leaves it.
TEST_F(Mount, OthersMountsAreNotUnmounted) {
  if (!MountSmallTmpfs(File("tmp"), "64k")) GTEST_SKIP() << "no tmpfs can be mounted here";
  RunResult r = runner.Run("--unmount tmp");
  const bool stillMounted = IsMounted(File("tmp"));
  EXPECT_TRUE(UnmountTmpfs(File("tmp")));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is not a folder vziutil mounted"), std::string::npos) << r.err;
  EXPECT_TRUE(stillMounted);
}

}  // namespace
