// Runs over a collection through the real program in terminal mode: a
// folder of discs of every kind to CHD and CUE/BIN files beside each other,
// a damaged disc among them, a second run that finds them done, a run
// stopped in the middle and run again, playlists of a multi-disc game, and
// sources removed only after their outputs were read back equal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "chd_tool.h"
#include "mounted_disc.h"
#include "output_check.h"
#include "program_runner.h"
#include "quiet_job.h"
#include "scripted_host.h"
#include "source_removal.h"
#include "test_files.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) n++;
  return n;
}

class Batch : public ::testing::Test {
 protected:
  Batch() : runner(VZI_PROGRAM) {}
  std::string File(const std::string& name) { return runner.File(name); }

  // A sheet of the data track of isofs-m1 under `name` (its BIN beside it).
  void PutSheetDisc(const std::string& name) {
    const fs::path cue = File(name);
    fs::create_directories(cue.parent_path());
    const std::string bin = cue.stem().string() + ".bin";
    fs::copy_file(TestDataPath("libcdio/isofs-m1.bin"), cue.parent_path() / bin);
    const std::string sheet = "FILE \"" + bin + "\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    WriteFileBytes(cue, Bytes(sheet.begin(), sheet.end()));
  }

  // set/: two discs of one game, a VZI image packed from an ISO, a damaged
  // sheet (its BIN is missing), and files that are no images.
  void PutCollection() {
    runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\n");
    PutSheetDisc("set/Game (Disc 1).cue");
    PutSheetDisc("set/Game (Disc 2).cue");
    fs::create_directories(File("set/more"));
    fs::copy_file(TestDataPath("libcdio/copying.iso"), File("set/more/copying.iso"));
    RunResult packed = runner.Run("set/more/copying.iso");
    ASSERT_EQ(packed.status, 0) << packed.err;
    fs::remove(File("set/more/copying.iso"));
    const std::string bad = "FILE \"gone.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    WriteFileBytes(File("set/bad.cue"), Bytes(bad.begin(), bad.end()));
    WriteFileBytes(File("set/notes.txt"), Bytes{'x'});
  }

  ProgramRunner runner;
};

// Every disc of the folder becomes a CHD, the damaged one fails without
// stopping the others, and the run says so: a line per file, a JSON object
// per file and one for the run, status 1. Run again, the CHDs are found
// complete and kept; --force writes them again.
TEST_F(Batch, FolderToChdAndAgain) {
  if (!ChdmanPresent()) GTEST_SKIP() << "chdman (mame-tools) is not installed";
  PutCollection();
  RunResult r = runner.Run("-j 2 --chd --json --m3u set");
  EXPECT_EQ(r.status, 1) << r.err;
  for (const char* chd : {"set/Game (Disc 1).chd", "set/Game (Disc 2).chd", "set/more/copying.chd"}) {
    ASSERT_TRUE(fs::exists(File(chd))) << chd << "\n" << r.err;
    std::string verdict;
    EXPECT_TRUE(ChdmanVerifies(File(chd), &verdict)) << chd << ": " << verdict;
  }
  EXPECT_FALSE(fs::exists(File("set/bad.chd")));
  EXPECT_EQ(CountOf(r.err, "] done "), 3) << r.err;
  EXPECT_EQ(CountOf(r.err, "] failed "), 1) << r.err;
  EXPECT_NE(r.err.find("4 files: 3 done, 0 skipped, 1 failed\n  " + File("set/bad.cue")), std::string::npos)
      << r.err;
  EXPECT_EQ(CountOf(r.out, "\"status\":\"done\""), 3) << r.out;
  EXPECT_EQ(CountOf(r.out, "\"status\":\"failed\""), 1) << r.out;
  EXPECT_NE(
      r.out.rfind("{\"summary\":{\"files\":4,\"done\":3,\"skipped\":0,\"failed\":1,\"failedFiles\":[\"" +
                  File("set/bad.cue") + "\"]}}\n"),
      std::string::npos)
      << r.out;
  Bytes playlist = ReadFileBytes(File("set/Game.m3u"));
  EXPECT_EQ(std::string(playlist.begin(), playlist.end()), "Game (Disc 1).chd\nGame (Disc 2).chd\n");

  // Run again: the CHDs that state what their disc gives are kept; one of
  // other sectors is no CHD of its disc, and replacing it is asked.
  fs::copy_file(File("set/more/copying.chd"), File("set/Game (Disc 2).chd"),
                fs::copy_options::overwrite_existing);
  const auto before = fs::last_write_time(File("set/Game (Disc 1).chd"));
  RunResult again = runner.Run("--chd set");
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(CountOf(again.err, "] skipped "), 3) << "two complete, one declined: " << again.err;
  EXPECT_EQ(CountOf(again.err, "is already complete"), 2) << again.err;
  EXPECT_EQ(CountOf(again.err, "QUERY"), 1) << again.err;
  EXPECT_EQ(fs::last_write_time(File("set/Game (Disc 1).chd")), before);

  RunResult forced = runner.Run("--chd --force set", "ok\nok\nok\n");
  EXPECT_EQ(forced.status, 1) << "bad.cue still fails: " << forced.err;
  EXPECT_EQ(CountOf(forced.err, "QUERY"), 3) << "--force asks before replacing each: " << forced.err;
  std::string verdict;
  EXPECT_TRUE(ChdmanVerifies(File("set/Game (Disc 2).chd"), &verdict)) << verdict;
}

// The program with standard input a pipe the test holds and standard error
// a file: a question waits for as long as the test likes.
struct Started {
  pid_t pid = -1;
  int input = -1;  // write end of the program's standard input
};

Started Start(ProgramRunner& runner, const std::vector<std::string>& args, const std::string& errPath) {
  int in[2];
  if (pipe(in) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string program = runner.File("VZIUtil");
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env{"LANG=C"};
  for (char** e = environ; *e; e++)
    if (strncmp(*e, "DISPLAY=", 8) != 0 && strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0 &&
        strncmp(*e, "LANG=", 5) != 0)
      env.push_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  Started s;
  if (posix_spawn(&s.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) s.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  s.input = in[1];
  return s;
}

std::string TextOf(const std::string& path) {
  Bytes b = ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}

// A run stopped in the middle (SIGTERM while the second file asks whether
// to replace a file) ends cleanly: the first file's outputs complete, no
// temporary file left, the files after it not begun. Run again, it does
// only what is left.
TEST_F(Batch, StoppedAndRunAgain) {
  runner.WriteSettings("[VZI2ISO_FOLDER]\nMODE=0\nNAME='" + File("out") + "'\n");
  for (const char* name : {"set/a.cue", "set/b.cue", "set/c.cue"}) PutSheetDisc(name);
  fs::create_directories(File("out"));
  WriteFileBytes(File("out/b.bin"), Bytes{'u', 's', 'e', 'r'});  // not b's: replacing it is asked
  const std::string err = File("stop.err");
  Started s = Start(runner, {"-j", "1", "-c", File("set")}, err);
  ASSERT_GT(s.pid, 0);
  bool asked = false;
  for (int i = 0; i < 600 && !asked; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    asked = TextOf(err).find("[ok/cancel]") != std::string::npos;
  }
  kill(s.pid, SIGTERM);
  int status = 0;
  waitpid(s.pid, &status, 0);
  close(s.input);
  ASSERT_TRUE(asked) << TextOf(err);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << TextOf(err);
  EXPECT_TRUE(fs::exists(File("out/a.cue")) && fs::exists(File("out/a.bin")));
  EXPECT_FALSE(fs::exists(File("out/b.cue")) || fs::exists(File("out/c.cue")) ||
               fs::exists(File("out/c.bin")));
  EXPECT_EQ(ReadFileBytes(File("out/b.bin")).size(), 4u) << "the user's file as it was";
  for (const auto& e : fs::directory_iterator(File("out")))
    EXPECT_NE(e.path().extension(), ".new") << "a temporary file left: " << e.path();

  RunResult again = runner.Run("-c set", "ok\n");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(CountOf(again.err, "] skipped "), 1) << "a's files are complete: " << again.err;
  EXPECT_EQ(CountOf(again.err, "] done "), 2) << again.err;
  EXPECT_TRUE(fs::exists(File("out/c.cue")));
}

// --remove-source: after -c the written files are read back against the
// source; equal, the sheet and its BIN go; one byte changed in what was
// written, the source stays and the message says which file differs.
TEST_F(Batch, RemoveSourceOnlyWhenReadBackEqual) {
  runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\n[VZI2ISO_FOLDER]\nMODE=0\nNAME='" + File("out") +
                       "'\n");
  fs::create_directories(File("out"));
  PutSheetDisc("src/game.cue");
  PutSheetDisc("src/other.cue");
  RunResult r = runner.Run("-c --remove-source src/game.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(File("src/game.cue")));
  EXPECT_FALSE(fs::exists(File("src/game.bin")));
  EXPECT_TRUE(fs::exists(File("out/game.cue")) && fs::exists(File("out/game.bin")));
  EXPECT_NE(r.err.find("removed the source"), std::string::npos) << r.err;

  // The same after --chd: the CHD decoded again, track by track.
  PutSheetDisc("src/third.cue");
  RunResult chd = runner.Run("--chd --remove-source src/third.cue");
  ASSERT_EQ(chd.status, 0) << chd.err;
  EXPECT_TRUE(fs::exists(File("out/third.chd")));
  EXPECT_FALSE(fs::exists(File("src/third.cue")) || fs::exists(File("src/third.bin"))) << chd.err;

  // The read-back of a written file that differs keeps the source.
  RunResult other = runner.Run("-c src/other.cue");
  ASSERT_EQ(other.status, 0) << other.err;
  Bytes bin = ReadFileBytes(File("out/other.bin"));
  bin[40000] ^= 1;
  WriteFileBytes(File("out/other.bin"), bin);
  ScriptedHost host;
  QuietJob job(&host);
  std::unique_ptr<MountedDisc> view = OpenWrittenView(job, File("src/other.cue"));
  ASSERT_TRUE(view);
  std::vector<FileCheck> checks = CheckWrittenBins(job, view.get(), File("out/"));
  EXPECT_FALSE(AllEqual(checks));
  EXPECT_FALSE(RemoveSourceWhenEqual(job, File("src/other.cue"),
                                     {File("src/other.cue"), File("src/other.bin")}, checks));
  EXPECT_TRUE(fs::exists(File("src/other.cue")) && fs::exists(File("src/other.bin")));
  ASSERT_FALSE(host.told.empty());
  EXPECT_NE(host.told.back().text.find("other.bin has the SHA-1"), std::string::npos)
      << host.told.back().text;
}

}  // namespace
