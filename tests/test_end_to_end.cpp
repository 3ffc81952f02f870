// The real program in the terminal front end: copied into a folder of its
// own (its settings live beside it), run without a display.
#include <gtest/gtest.h>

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

TEST_F(EndToEnd, SettingsBesideTheProgram) {
  runner.WriteSettings("[VZI2ISO_XA]\nOUTPUT_BLOCK=4096\n");
  Run("-l");
  Bytes after = ReadFileBytes(File("VZIUtil.ini"));
  EXPECT_NE(std::string(after.begin(), after.end()).find("OUTPUT_BLOCK=2336"), std::string::npos)
      << "a bad value is corrected at start-up";
}

}  // namespace
