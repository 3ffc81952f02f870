// The real program in the terminal front end: copied into a folder of its
// own (its settings live beside it), run without a display.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "disc_image.h"
#include "report_images.h"
#include "test_files.h"

namespace {

struct Result {
  int status;
  std::string out, err;
};

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    program = dir.File("VZIUtil");
    std::filesystem::copy_file(VZI_PROGRAM, program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  }
  Result Run(const std::string& args, const std::string& input = "") {
    std::string out = dir.File("out.txt"), err = dir.File("err.txt"), in = dir.File("in.txt");
    WriteFileBytes(in, Bytes(input.begin(), input.end()));
    std::string cmd = "cd '" + dir.path() + "' && env -u DISPLAY -u WAYLAND_DISPLAY LANG=C '" + program + "' " +
                      args + " <'" + in + "' >'" + out + "' 2>'" + err + "'";
    int status = system(cmd.c_str());
    Bytes o = ReadFileBytes(out), e = ReadFileBytes(err);
    return {WEXITSTATUS(status), std::string(o.begin(), o.end()), std::string(e.begin(), e.end())};
  }
  TempDir dir;
  std::string program;
};

TEST_F(EndToEnd, ReportOfImages) {
  ASSERT_TRUE(WriteReportImage(dir.File("big.vzi"), {{kTrackData, 333000, nullptr}}, "BIG"));
  ASSERT_TRUE(WriteReportImage(dir.File("cd.vzi"), {{kTrackData, 1000, nullptr}, {kTrackAudio, 300, "/x/a.mp3"}}, "CD"));
  Result r = Run("-l big.vzi missing.vzi cd.vzi");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Total MSF:   74:02:00\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("     01          0     333000         0  ISO (2048)   Uncompress\n"), std::string::npos);
  EXPECT_NE(r.out.find("     02       1150        300         0  DA  (2352)   a.wav\n"), std::string::npos)
      << "the run goes on after the missing file";
  EXPECT_NE(r.err.find("Can't open " + dir.File("missing.vzi")), std::string::npos) << r.err;
}

TEST_F(EndToEnd, NoArgumentsNeedADisplay) {
  Result r = Run("");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("graphical session"), std::string::npos) << r.err;
}

TEST_F(EndToEnd, DriversNotYetBuiltSaySo) {
  Result r = Run("game.iso next.vzi");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not available yet"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("next.vzi"), std::string::npos) << "the run ends at the first fatal error";
}

TEST_F(EndToEnd, SettingsBesideTheProgram) {
  std::string ini = "[VZI2ISO_XA]\nOUTPUT_BLOCK=4096\n";
  WriteFileBytes(dir.File("VZIUtil.ini"), Bytes(ini.begin(), ini.end()));
  Run("-l");
  Bytes after = ReadFileBytes(dir.File("VZIUtil.ini"));
  EXPECT_NE(std::string(after.begin(), after.end()).find("OUTPUT_BLOCK=2336"), std::string::npos)
      << "a bad value is corrected at start-up";
}

}  // namespace
