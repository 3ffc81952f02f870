// Nothing a user owns is lost: names that collide, links planted under an
// output's name, inputs that would become outputs, refusals that must leave
// the source as it was, failures that must show in the exit status. Through
// the real program in terminal mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include "compressed_track.h"
#include "disc_image.h"
#include "image_builder.h"
#include "path_utils.h"
#include "program_runner.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

class DataSafety : public ::testing::Test {
 protected:
  DataSafety() : runner(VZI_PROGRAM) { runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\n"); }
  std::string File(const std::string& name) { return runner.File(name); }
  void Write(const std::string& name, const Bytes& bytes) { runner.Put(name, bytes); }
  void Copy(const std::string& fixture, const std::string& as) {
    fs::create_directories(fs::path(File(as)).parent_path());
    fs::copy_file(TestDataPath("probes/" + fixture), File(as));
  }
  // The WAV names the image stores, in track order.
  std::vector<std::string> AudioNames(const std::string& image) {
    auto im = std::make_unique<DiscImage>();
    std::vector<std::string> names;
    if (!OpenImage(File(image).c_str(), im.get())) return names;
    for (int i = 0; i < im->trackCount; i++)
      if (im->tracks[i].type == kTrackAudio) names.push_back(FileNamePart(im->tracks[i].sourcePath.c_str()));
    CloseImage(im.get());
    return names;
  }
  bool TemporaryLeft(const std::string& folder) {
    for (auto& e : fs::directory_iterator(File(folder)))
      if (e.path().filename().string().find(".new") != std::string::npos) return true;
    return false;
  }
  ProgramRunner runner;
};

// song.wav and song.mp3 beside the ISO: the wrapped MP3 gets a name of its
// own, and the WAV track is not written over.
TEST_F(DataSafety, TracksNeverShareAName) {
  Copy("plain.iso", "cd/game.iso");
  Bytes wav = PcmWav(300 * 2352);
  wav[100] = 7;
  Write("cd/song.wav", wav);
  Copy("stereo128.mp3", "cd/song.mp3");
  Write("cd/song_2.wav", PcmWav(100 * 2352));  // taken too: the next free name is used
  RunResult r = runner.Run("cd/game.iso");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(File("cd/song.wav")), wav);
  std::vector<std::string> names = AudioNames("cd/game.vzi");
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"song.wav", "song_2.wav", "song_3.wav"}));
  EXPECT_EQ(fs::file_size(File("cd/song_3.wav")), fs::file_size(File("cd/song.mp3")) + 58);
  EXPECT_NE(r.err.find("song_3.wav"), std::string::npos) << "the progress names the chosen file: " << r.err;
}

// A sheet whose raw audio file has the name the conversion gives its WAV
// file: the input is kept and the WAV gets a free name.
TEST_F(DataSafety, AnInputIsNeverAnOutput) {
  Bytes raw(20 * 2352, 3);
  Write("d/g_01.wav", raw);
  std::string sheet = "FILE \"g_01.wav\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n";
  Write("d/g.cue", Bytes(sheet.begin(), sheet.end()));
  RunResult r = runner.Run("d/g.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(File("d/g_01.wav")), raw);
  EXPECT_EQ(AudioNames("d/g.vzi"), std::vector<std::string>{"g_01_2.wav"});
  Bytes wav = ReadFileBytes(File("d/g_01_2.wav"));
  ASSERT_EQ(wav.size(), 44 + raw.size());
  EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), raw);
}

// An input whose name an output would take is refused before any question:
// a sheet whose data file is the image's own name, an image whose WAV file
// has the name of a BIN -c writes.
TEST_F(DataSafety, AnInputThatWouldBecomeAnOutputIsRefused) {
  Copy("plain.iso", "i/game.vzi");
  std::string sheet = "FILE \"game.vzi\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n";
  Write("i/game.cue", Bytes(sheet.begin(), sheet.end()));
  RunResult r = runner.Run("i/game.cue", "ok\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(File("i/game.vzi") + " is a file this conversion reads, so it can't be written"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("Overwrite?"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileBytes(File("i/game.vzi")), ReadFileBytes(TestDataPath("probes/plain.iso")));

  Copy("plain.iso", "c/game.iso");
  Write("c/game_02.wav", PcmWav(75 * 2352));
  ASSERT_EQ(runner.Run("c/game.iso").status, 0);
  Bytes image = ReadFileBytes(File("c/game.vzi"));
  const std::string stored = "game_02.wav", taken = "game (Track 2).bin";
  auto at = std::search(image.begin(), image.end(), stored.begin(), stored.end());
  ASSERT_NE(at, image.end());
  std::copy(taken.c_str(), taken.c_str() + taken.size() + 1, at);
  WriteFileBytes(File("c/game.vzi"), image);
  fs::rename(File("c/game_02.wav"), File("c/" + taken));
  r = runner.Run("-c c/game.vzi", "ok\nok\nok\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(File("c/" + taken) + " is a file this conversion reads"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Overwrite?"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileBytes(File("c/" + taken)), PcmWav(75 * 2352));
  EXPECT_FALSE(fs::exists(File("c/game (Track 1).bin")));
}

// Links planted under an output's name or its temporary name are never
// followed: their targets stay as they were.
TEST_F(DataSafety, PlantedLinksAreNotFollowed) {
  Write("victim", Bytes{'v'});
  Copy("plain.iso", "p/game.iso");
  fs::create_symlink(File("victim"), File("p/game.vzi.new"));
  RunResult r = runner.Run("p/game.iso");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::is_symlink(File("p/game.vzi")));
  EXPECT_TRUE(fs::is_symlink(File("p/game.vzi.new"))) << "left alone";

  // A dangling link where a track file goes: asked about like a file, then
  // replaced by the file itself, never written through.
  fs::create_symlink(File("nowhere"), File("p/game_01.iso"));
  r = runner.Run("p/game.vzi", "ok\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("game_01.iso already exist"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::is_symlink(File("p/game_01.iso")));
  EXPECT_FALSE(fs::exists(File("nowhere")));
  EXPECT_EQ(ReadFileBytes(File("victim")), Bytes{'v'});
}

// In-place packing writes into the user's file only when the rename that
// follows can succeed; every refusal leaves the file byte for byte.
TEST_F(DataSafety, InPlaceRefusalsLeaveTheSource) {
  Copy("plain.iso", "s/game.iso");
  Bytes iso = ReadFileBytes(File("s/game.iso"));
  struct {
    const char* settings;
    const char* message;
  } cases[] = {
      {"[ISO2VZI_FOLDER]\nMODE=0\nNAME='/no/such/folder'\n", "Can't create /no/such/folder/game.vzi"},
      {"", "already exists"},
  };
  Write("s/game.vzi", Bytes{1});  // for the second case; the first never reaches it
  for (const auto& c : cases) {
    runner.WriteSettings(std::string("[ISO2VZI_MODE]\nMANUAL_SETUP=0\nOVERWRITE=1\n") + c.settings);
    RunResult r = runner.Run("s/game.iso");
    EXPECT_EQ(r.status, 1) << c.settings;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(File("s/game.iso")), iso);
  }
}

// Bytes an image cannot keep are named; in-place packing, which would lose
// them in the user's own file, writes a new image instead.
TEST_F(DataSafety, BytesNotKeptAreNamed) {
  Bytes plain = ReadFileBytes(TestDataPath("probes/plain.iso"));
  Bytes tail = plain, boot = plain;
  tail.insert(tail.end(), 1000, 0x5A);
  boot[100] = 0xEB;  // something in the system area
  struct {
    const char* name;
    Bytes iso;
    const char* report;
    const char* refusal;
  } cases[] = {
      {"t/tail.iso", tail, "is not a multiple of 2048 bytes\nthe last block is padded with 1048 zero bytes",
       "whose size is not a multiple of 2048 bytes"},
      {"b/boot.iso", boot, "(the system area) are not all zero, but a VZI image does not keep them",
       "whose first 32 KB (the system area) are not all zero"},
  };
  runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\nOVERWRITE=1\n");
  for (const auto& c : cases) {
    Write(c.name, c.iso);
    RunResult r = runner.Run(c.name);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(File(c.name)), c.iso) << "the source is not written into";
    EXPECT_TRUE(fs::exists(File(ReplaceExtension(c.name, ".vzi").c_str()))) << "a new image instead";
  }
}

// A full disk while the audio files are placed: the image never appears,
// and nothing the run made is left.
TEST_F(DataSafety, FullDiskWhilePlacingAudio) {
  // With the images going to another folder, the folder's WAV files are
  // copied there: the image (40 KB) fits under the limit, the WAV does not.
  Copy("plain.iso", "f/game.iso");
  Write("f/song.wav", PcmWav(60 * 2352));
  fs::create_directories(File("out"));
  runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\n[ISO2VZI_FOLDER]\nMODE=0\nNAME='" + File("out") +
                       "'\n");
  RunResult r = runner.Run("f/game.iso", "", "trap '' XFSZ; ulimit -f 100");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Failed in writing to " + File("out/song.wav")), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(File("out"))) << "neither the image nor a WAV file, nor a temporary file";
}

// Runs the program on the files in the terminal front end and sends it
// `signal` after `delayMs` (or lets it end, when it is faster). Result: the
// wait status.
int SignalAfter(const std::string& folder, const std::vector<std::string>& paths, int delayMs,
                int signal = SIGKILL) {
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0), dup2(null, 1), dup2(null, 2);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv{const_cast<char*>("VZIUtil")};
    for (const std::string& p : paths) argv.push_back(const_cast<char*>(p.c_str()));
    argv.push_back(nullptr);
    if (chdir(folder.c_str()) == 0) execv((folder + "/VZIUtil").c_str(), argv.data());
    _exit(127);
  }
  usleep(useconds_t(delayMs) * 1000);
  kill(child, signal);
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

void KillAfter(const std::string& folder, const std::string& path, int delayMs) {
  SignalAfter(folder, {path}, delayMs);
}

// A compressed image whose extraction takes long enough to be interrupted.
Bytes SlowImage(int blocks) {
  Bytes image = SingleTrackImage(6, uint32_t(blocks + 16) * 2048);
  HighCompressEncoder encoder;
  Append(&image, CompressedStream(TextBlocks(blocks), 2048, 2, uint32_t(image.size()), &encoder));
  return image;
}

// Killed in the middle of an extraction: no file under a final name is
// short, and a run again completes.
TEST_F(DataSafety, KillLeavesNoShortFile) {
  const int blocks = 1500;  // 3 MB of High Compress data: long enough to be killed in
  Write("k/g.vzi", SlowImage(blocks));
  const uintmax_t full = uintmax_t(blocks + 16) * 2048;
  for (int delayMs : {10, 40, 120}) {
    fs::remove(File("k/g_01.iso"));
    KillAfter(runner.dir().path(), File("k/g.vzi"), delayMs);
    if (fs::exists(File("k/g_01.iso"))) {
      EXPECT_EQ(fs::file_size(File("k/g_01.iso")), full) << delayMs << " ms";
    }
  }
  for (auto& e : fs::directory_iterator(File("k")))  // what a kill leaves is under temporary names only
    if (e.path().filename() != "g.vzi" && e.path().filename() != "g_01.iso") {
      EXPECT_NE(e.path().filename().string().find(".new"), std::string::npos) << e.path();
    }
  fs::remove(File("k/g_01.iso"));
  // What a kill left is named, and neither used nor removed.
  Write("k/g_01.iso.new", Bytes(4096, 'h'));
  RunResult r = runner.Run("k/g.vzi");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fs::file_size(File("k/g_01.iso")), full);
  EXPECT_NE(
      r.err.find("REPORT: An unfinished " + File("k/g_01.iso.new") + " from an earlier run was left here"),
      std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFileBytes(File("k/g_01.iso.new")), Bytes(4096, 'h'));
}

// SIGTERM, SIGHUP (the terminal closed) and SIGPIPE (a reader gone) stop a
// run as a confirmed stop does: its temporary file is removed and the files
// after it are not processed.
TEST_F(DataSafety, TerminationSignalsLeaveNoTemporaryFile) {
  Write("t/g.vzi", SlowImage(3000));
  for (int signal : {SIGTERM, SIGHUP, SIGPIPE})
    for (int delayMs : {60, 200}) {
      int status = SignalAfter(runner.dir().path(), {File("t/g.vzi"), File("t/next.vzi")}, delayMs, signal);
      for (auto& e : fs::directory_iterator(File("t")))
        EXPECT_EQ(e.path().filename().string().find(".new"), std::string::npos) << e.path() << " " << signal;
      if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), signal) << "ended by the signal, after cleaning up";
      }
      if (fs::exists(File("t/g_01.iso"))) {
        EXPECT_EQ(fs::file_size(File("t/g_01.iso")), 3016u * 2048);
      }
      fs::remove(File("t/g_01.iso"));
    }
}

// Standard output and error a pipe whose reader is gone (`-c g.vzi | head
// -1` once head ended): every job stops at its first write there, cleans
// up and ends by SIGPIPE; no temporary file stays.
TEST_F(DataSafety, BrokenPipeLeavesNoTemporaryFile) {
  Write("p/g.vzi", SlowImage(1500));
  for (const char* mode : {"-c", "--chd", ""}) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);  // the reader has gone
    pid_t child = fork();
    if (child == 0) {
      dup2(ends[1], 1), dup2(ends[1], 2);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      signal(SIGPIPE, SIG_DFL);
      if (chdir(runner.dir().path().c_str()) == 0) {
        if (*mode)
          execl("./VZIUtil", "VZIUtil", mode, "p/g.vzi", (char*)nullptr);
        else
          execl("./VZIUtil", "VZIUtil", "p/g.vzi", (char*)nullptr);
      }
      _exit(127);
    }
    close(ends[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << mode << " " << status;
    EXPECT_FALSE(TemporaryLeft("p")) << mode;
    for (auto& e : fs::directory_iterator(File("p")))
      if (e.path().filename() != "g.vzi") fs::remove(e.path());
  }
}

// A name as long as a name may be (255 bytes): its temporary file takes a
// short name, and the image is made.
TEST_F(DataSafety, LongestNamesArePacked) {
  const std::string base(251, 'n');
  Copy("plain.iso", "l/" + base + ".iso");
  RunResult r = runner.Run("l/" + base + ".iso");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(File("l/" + base + ".vzi")));
  EXPECT_FALSE(TemporaryLeft("l"));
}

// Free space is checked before the first byte of a new image.
TEST_F(DataSafety, NotEnoughSpaceForAnImage) {
  Copy("plain.iso", "n/game.iso");
  Write("n/game_02.wav", PcmWav(300 * 2352));
  if (!MountSmallTmpfs(File("small"), "256k")) GTEST_SKIP() << "no tmpfs can be mounted here";
  runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\n[ISO2VZI_FOLDER]\nMODE=0\nNAME='" + File("small") +
                       "'\n");
  RunResult r = runner.Run("n/game.iso");
  bool empty = fs::is_empty(File("small"));
  EXPECT_TRUE(UnmountTmpfs(File("small")));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Not enough free space for " + File("small") + "/game.vzi"), std::string::npos)
      << r.err;
  EXPECT_TRUE(empty);
}

TEST_F(DataSafety, AudioArgumentsThatDoNotExist) {
  RunResult r = runner.Run("gone.wav next.iso");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Can't find " + File("gone.wav")), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("not processed:\n\n" + File("next.iso")), std::string::npos) << r.err;
}

TEST_F(DataSafety, TracksPastTheLimitAreNamed) {
  for (int i = 1; i <= 72; i++) {
    char name[32];
    snprintf(name, sizeof name, "m/t_%02d.wav", i);
    Write(name, PcmWav(2352));
  }
  RunResult r = runner.Run("m/t_01.wav");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("These 2 files are left out:\n\n" + File("m/t_71.wav") + "\n" + File("m/t_72.wav")),
            std::string::npos)
      << r.err;
  EXPECT_EQ(AudioNames("m/t.vzi").size(), 70u);
}

// A display that is named but does not answer: the terminal front end, with
// a notice, instead of an abort.
TEST_F(DataSafety, DisplayThatDoesNotAnswer) {
  std::string cmd = "cd '" + runner.dir().path() + "' && env -u WAYLAND_DISPLAY DISPLAY=:87 LANG=C '" +
                    runner.dir().path() + "/VZIUtil' -l missing.vzi > out.txt 2> err.txt";
  int status = system(("bash -c \"" + cmd + "\"").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the file is missing; the program did not abort";
  Bytes err = ReadFileBytes(File("err.txt"));
  std::string text(err.begin(), err.end());
  EXPECT_NE(text.find("no display answers at DISPLAY=:87"), std::string::npos) << text;
  EXPECT_NE(text.find("Can't open"), std::string::npos) << text;
}

}  // namespace
