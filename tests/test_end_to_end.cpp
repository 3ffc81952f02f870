// The real program in the terminal front end: copied into a folder of its
// own (its settings live beside it), run without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "disc_image.h"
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
  ASSERT_TRUE(WriteReportImage(File("cd.vzi"), {{kTrackData, 1000, nullptr}, {kTrackAudio, 300, "/x/a.mp3"}}, "CD"));
  RunResult r = Run("-l big.vzi missing.vzi cd.vzi");
  EXPECT_EQ(r.status, 1) << "a file of the run failed";
  EXPECT_NE(r.out.find("Total MSF:   74:02:00\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("     01          0     333000         0  ISO (2048)   Uncompress\n"), std::string::npos);
  EXPECT_NE(r.out.find("     02       1150        300         0  DA  (2352)   a.wav\n"), std::string::npos)
      << "the run goes on after the missing file";
  EXPECT_NE(r.err.find("Can't open " + File("missing.vzi")), std::string::npos) << r.err;
}

TEST_F(EndToEnd, NoArgumentsNeedADisplay) {
  RunResult r = Run("");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("graphical session"), std::string::npos) << r.err;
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
  auto shown = [&](const std::string& name) {  // long paths show their last 36 bytes
    std::string path = File(name);
    return path.size() >= 37 ? ".." + path.substr(path.size() - 36) : path;
  };
  EXPECT_EQ(r.err, shown("p/game.iso") + "  1/1\n" + shown("m/song.mp3") + "\n");

  std::filesystem::remove(File("p/game.vzi"));
  std::string script = "cd '" + runner.dir().path() + "' && script -qec 'env -u DISPLAY -u WAYLAND_DISPLAY ./VZIUtil p/game.iso' /dev/null > tty.txt";
  ASSERT_EQ(system(("bash -c \"" + script + "\"").c_str()), 0);
  Bytes tty = ReadFileBytes(File("tty.txt"));
  std::string text(tty.begin(), tty.end());
  EXPECT_NE(text.find("100%\r\n"), std::string::npos) << "the terminal ends the line with \\r\\n: " << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one line: " << text;
}

TEST_F(EndToEnd, SettingsBesideTheProgram) {
  runner.WriteSettings("[VZI2ISO_XA]\nOUTPUT_BLOCK=4096\n");
  Run("-l");
  Bytes after = ReadFileBytes(File("VZIUtil.ini"));
  EXPECT_NE(std::string(after.begin(), after.end()).find("OUTPUT_BLOCK=2336"), std::string::npos)
      << "a bad value is corrected at start-up";
}

}  // namespace
