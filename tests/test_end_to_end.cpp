// The real program in the terminal front end: copied into a folder of its
// own (its settings live beside it), run without a display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "disc_image.h"
#include "display_width.h"
#include "path_utils.h"
#include "program_runner.h"
#include "report_images.h"
#include "test_files.h"

namespace {

class EndToEnd : public ::testing::Test {
 protected:
  EndToEnd() : runner(VZI_PROGRAM) {}
  std::string File(const std::string& name) { return runner.File(name); }
  RunResult Run(const std::string& args, const std::string& input = "") { return runner.Run(args, input); }
  ProgramRunner runner;
};

TEST_F(EndToEnd, ReportOfImages) {
  ASSERT_TRUE(WriteReportImage(File("big.vzi"), {{kTrackData, 333000, nullptr}}, "BIG"));
  ASSERT_TRUE(
      WriteReportImage(File("cd.vzi"), {{kTrackData, 1000, nullptr}, {kTrackAudio, 300, "/x/a.mp3"}}, "CD"));
  RunResult r = Run("-l big.vzi missing.vzi cd.vzi");
  EXPECT_EQ(r.status, 1) << "a file of the run failed";
  EXPECT_NE(r.out.find("Total MSF:   74:02:00\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("     01          0     333000         0  ISO (2048)   Uncompress\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("     02       1150        300         0  DA  (2352)   a.wav\n"), std::string::npos)
      << "the run goes on after the missing file";
  EXPECT_NE(r.err.find("Can't open " + File("missing.vzi")), std::string::npos) << r.err;
}

TEST_F(EndToEnd, NoArgumentsNeedADisplay) {
  RunResult r = Run("");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("graphical session"), std::string::npos) << r.err;
  r = runner.Run("", "", "export LC_ALL=ja_JP.UTF-8");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("グラフィカルセッション"), std::string::npos) << r.err;
}

TEST_F(EndToEnd, FatalErrorEndsTheRun) {
  RunResult r = Run("game.cue next.vzi");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Can't open " + File("game.cue")), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("These files were not processed:\n\n" + File("next.vzi")), std::string::npos)
      << "the run ends at the first fatal error and names the files left: " << r.err;
}

// One plain line per track or file when standard error is not a terminal,
// with that file's own counters; on a terminal one line per file, redrawn in
// place, ending at 100 %.
TEST_F(EndToEnd, ProgressLines) {
  runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\n");
  std::filesystem::create_directories(File("p"));
  std::filesystem::create_directories(File("m"));
  std::filesystem::copy_file(TestDataPath("probes/plain.iso"), File("p/game.iso"));
  std::filesystem::copy_file(TestDataPath("probes/stereo128.mp3"), File("m/song.mp3"));
  RunResult r = Run("p/game.iso -r m/song.mp3");
  ASSERT_EQ(r.status, 0) << r.err;
  auto shown = [&](const std::string& name) { return ShownPath(File(name)); };
  EXPECT_EQ(r.err, shown("p/game.iso") + "  1/1\nWrote " + File("p/game.vzi") + "\n" + shown("m/song.mp3") +
                       "\nWrote " + File("m/song.wav") +
                       "\nVZI Utility: 2 files: 2 done, 0 skipped, 0 failed\n")
      << "each file's outputs, and the summary of a run over several files";

  std::filesystem::remove(File("p/game.vzi"));
  std::string script =
      "cd '" + runner.dir().path() +
      "' && script -qec 'env -u DISPLAY -u WAYLAND_DISPLAY ./VZIUtil p/game.iso' /dev/null > tty.txt";
  ASSERT_EQ(system(("bash -c \"" + script + "\"").c_str()), 0);
  Bytes tty = ReadFileBytes(File("tty.txt"));
  std::string text(tty.begin(), tty.end());
  EXPECT_NE(text.find("100%\r\n"), std::string::npos) << "the terminal ends the line with \\r\\n: " << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << "one progress line, then the output: " << text;
  EXPECT_NE(text.find("100%\r\nWrote "), std::string::npos) << text;

  // What a job prints while its line shows starts on a line of its own.
  script = "cd '" + runner.dir().path() +
           "' && script -qec 'env -u DISPLAY -u WAYLAND_DISPLAY ./VZIUtil -v p/game.vzi' /dev/null > tty.txt";
  ASSERT_EQ(system(("bash -c \"" + script + "\"").c_str()), 0);
  tty = ReadFileBytes(File("tty.txt"));
  text.assign(tty.begin(), tty.end());
  std::filesystem::remove(File("tty.txt"));
  size_t table = text.find("Track    Mode");
  ASSERT_NE(table, std::string::npos) << text;
  EXPECT_EQ(text.substr(table - 2, 2), "\r\n") << "the table's heading starts a line: " << text;
  EXPECT_NE(text.find("\n  01     MODE1"), std::string::npos) << text;
}

// A terminal run goes through the job library alone: no Qt library is loaded.
TEST_F(EndToEnd, TerminalRunLoadsNoQt) {
  ASSERT_TRUE(WriteReportImage(File("cd.vzi"), {{kTrackData, 1000, nullptr}}, "CD"));
  RunResult r = runner.Run("-l cd.vzi", "", "export LD_DEBUG=files");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("file=libc.so"), std::string::npos) << "the loader's report is there";
  EXPECT_EQ(r.err.find("libQt"), std::string::npos) << "no Qt library";
  EXPECT_NE(r.out.find("Description: CD"), std::string::npos);
}

// A listening socket where the X server of display `number` would be (the
// abstract name: no file is made); -1 when it cannot be had.
int ListenAsXServer(int number) {
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
  memcpy(address.sun_path + 1, name.data(), name.size());
  if (bind(listener, reinterpret_cast<sockaddr*>(&address),
           socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0 ||
      listen(listener, 4) != 0) {
    close(listener);
    return -1;
  }
  return listener;
}

// With a display that answers, the program loads its window module (here
// Qt draws offscreen): a packing run without review shows no window.
TEST_F(EndToEnd, DisplayLoadsTheWindowModule) {
  std::filesystem::copy_file(VZI_WINDOW_MODULE, File("libvziutil-windows.so"));
  const int number = 400 + getpid() % 500;
  int listener = ListenAsXServer(number);
  ASSERT_GE(listener, 0);
  runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\n[VZI2ISO_MISC]\nVERBOSE=0\n");
  std::filesystem::copy_file(TestDataPath("probes/plain.iso"), File("game.iso"));
  std::string cmd = "cd '" + runner.dir().path() +
                    "' && env -u WAYLAND_DISPLAY DISPLAY=:" + std::to_string(number) +
                    " QT_QPA_PLATFORM=offscreen LD_DEBUG=files ./VZIUtil game.iso > out.txt 2> err.txt";
  int status = system(("bash -c \"" + cmd + "\"").c_str());
  close(listener);
  Bytes err = ReadFileBytes(File("err.txt"));
  std::string text(err.begin(), err.end());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
  EXPECT_NE(text.find("libvziutil-windows.so"), std::string::npos);
  EXPECT_NE(text.find("libQt6Widgets"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(File("game.vzi")));
}

// Runs the program with DISPLAY set (the window module beside it, Qt on its
// own choice of platform): the exit status and standard error.
RunResult RunWithDisplay(const ProgramRunner& runner, const std::string& display, const std::string& env,
                         const std::string& args) {
  std::string cmd = "cd '" + runner.dir().path() +
                    "' && env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=" + display + " " + env +
                    " LANG=C ./VZIUtil " + args + " > out.txt 2> err.txt";
  int status = system(("bash -c \"" + cmd + "\"").c_str());
  Bytes err = ReadFileBytes(runner.File("err.txt"));
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", std::string(err.begin(), err.end())};
}

// A display that answers but refuses the program: a socket that accepts
// and hangs up (a stale forwarded port), and an X server that wants a
// cookie the program lacks. The run goes on in the terminal and names the
// display; it never ends in an abort.
TEST_F(EndToEnd, DisplayThatRefusesTheProgram) {
  std::filesystem::copy_file(VZI_WINDOW_MODULE, File("libvziutil-windows.so"));
  const int number = 1400 + getpid() % 500;
  int listener = ListenAsXServer(number);
  ASSERT_GE(listener, 0);
  std::thread hangUp([listener] {
    for (int fd; (fd = accept(listener, nullptr, nullptr)) >= 0;) close(fd);
  });
  std::string display = ":" + std::to_string(number);
  RunResult r = RunWithDisplay(runner, display, "", "-l missing.vzi");
  shutdown(listener, SHUT_RDWR);
  hangUp.join();
  close(listener);
  EXPECT_EQ(r.status, 1) << "the file is missing; the program did not abort: " << r.err;
  EXPECT_NE(r.err.find("no display answers at DISPLAY=" + display + "; running in the terminal."),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Can't open"), std::string::npos) << r.err;

  // A real X server with a cookie of its own.
  if (system("command -v Xvfb >/dev/null && command -v xauth >/dev/null") != 0)
    GTEST_SKIP() << "no Xvfb or xauth";
  ASSERT_EQ(
      system(("xauth -q -f '" + File("cookie") + "' add :0 . 00112233445566778899aabbccddeeff 2>/dev/null")
                 .c_str()),
      0);
  int numberPipe[2];
  ASSERT_EQ(pipe(numberPipe), 0);
  pid_t server = fork();
  if (server == 0) {
    dup2(numberPipe[1], 3);
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1), dup2(quiet, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-auth", File("cookie").c_str(), "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  close(numberPipe[1]);
  char given[16] = {};
  ssize_t got = read(numberPipe[0], given, sizeof given - 1);  // written once the server listens
  close(numberPipe[0]);
  RunResult refused = got > 0 ? RunWithDisplay(runner, ":" + std::string(given, strcspn(given, "\n")),
                                               "XAUTHORITY=/nonexistent", "-l missing.vzi")
                              : RunResult{-1, "", "Xvfb did not start"};
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_NE(refused.err.find("no display answers at DISPLAY=:"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find("Authorization required"), std::string::npos) << "said once, by the program";
}

// -h and --help in both languages: every switch, every input format, the
// settings file and the exit statuses, within 80 columns.
TEST_F(EndToEnd, Help) {
  for (const char* lang : {"C", "ja_JP.UTF-8"}) {
    for (const char* option : {"-h", "--help"}) {
      RunResult r = runner.Run(option, "", std::string("export LC_ALL=") + lang);
      ASSERT_EQ(r.status, 0) << lang << option << r.err;
      for (const char* word : {"-l ",
                               "-r ",
                               "-e ",
                               "-c ",
                               "-v ",
                               "--chd ",
                               "--json ",
                               "--version",
                               ".cue",
                               ".ccd",
                               ".cdi",
                               ".nrg",
                               ".toc",
                               ".mds",
                               ".iso",
                               ".mp3",
                               "VZIUtil.ini",
                               "0 ",
                               "1 ",
                               "2 ",
                               "-j N",
                               "--force",
                               "--remove-source",
                               "--m3u"})
        EXPECT_NE(r.out.find(word), std::string::npos) << lang << " " << option << ": " << word << "\n"
                                                       << r.out;
      std::istringstream lines(r.out);
      for (std::string line; std::getline(lines, line);)
        EXPECT_LE(DisplayWidth(line), 80) << lang << ": " << line;
    }
  }
  EXPECT_NE(runner.Run("-h", "", "export LC_ALL=ja_JP.UTF-8").out.find("使い方"), std::string::npos);
}

// An argument that reads as an option but is none is a usage error, before
// anything is done; a file whose name begins with "-" is still a file.
TEST_F(EndToEnd, UnknownOption) {
  ASSERT_TRUE(WriteReportImage(File("-x.vzi"), {{kTrackData, 1000, nullptr}}, "DASH"));
  RunResult r = Run("-l -- -x.vzi --foo");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "VZI Utility: unknown option --; try --help\n");
  EXPECT_EQ(r.out, "") << "nothing was done";
  r = Run("-l ./-x.vzi -x.vzi");
  EXPECT_EQ(r.status, 0) << r.err;
  r = Run("--foo game.iso");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.find("Failed in the addition"), std::string::npos) << r.err;
}

TEST_F(EndToEnd, SettingsBesideTheProgram) {
  runner.WriteSettings("[VZI2ISO_XA]\nOUTPUT_BLOCK=4096\n");
  Run("-l");
  Bytes after = ReadFileBytes(File("VZIUtil.ini"));
  EXPECT_NE(std::string(after.begin(), after.end()).find("OUTPUT_BLOCK=2336"), std::string::npos)
      << "a bad value is corrected at start-up";
}

}  // namespace
