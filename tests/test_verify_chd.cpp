// -v of a CHD file through the real program: a redump set made into a CHD by
// chdman createcd gives each track's figures of its BIN and matches a DAT of
// the BINs; a damaged hunk, a wrong SHA-1, a missing parent and a GD-ROM each
// give their line and status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "cd_sectors.h"
#include "chd_tool.h"
#include "program_runner.h"
#include "test_files.h"

namespace {

class VerifyChd : public ::testing::Test {
 public:
  VerifyChd() : runner(VZI_PROGRAM) {}
  void SetUp() override {
    if (!ChdmanPresent()) GTEST_SKIP() << "chdman (mame-tools) is not installed";
    // A redump set: a data track, an audio track with its pregap in its own BIN.
    data = Mode1Sectors(30, 0);
    sound = Join({Silence(150), Tone(40, 7)});
    runner.Put("Game (Track 1).bin", data);
    runner.Put("Game (Track 2).bin", sound);
    std::string cue =
        "FILE \"Game (Track 1).bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
        "FILE \"Game (Track 2).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 "
        "00:02:00\n";
    runner.Put("Game.cue", Bytes(cue.begin(), cue.end()));
    std::string log;
    ASSERT_TRUE(ChdmanCreateCd(File("Game.cue"), File("Game.chd"), &log)) << log;
  }
  std::string File(const std::string& name) { return runner.File(name); }
  // The SHA-1 of a file, by sha1sum.
  std::string Sha1(const std::string& name) {
    std::string out;
    RunCommand("sha1sum '" + File(name) + "'", &out);
    return out.substr(0, 40);
  }
  std::string Changed(const std::function<void(Bytes*)>& change) {
    Bytes bytes = ReadFileBytes(File("Game.chd"));
    change(&bytes);
    runner.Put("Bad.chd", bytes);
    return File("Bad.chd");
  }
  ProgramRunner runner;
  Bytes data, sound;
};

TEST_F(VerifyChd, TracksAsTheirBinsAndTheDatGame) {
  std::string dat = "<?xml version=\"1.0\"?>\n<datafile>\n <game name=\"Game (Japan)\">\n";
  const std::string bins[] = {"Game (Track 1).bin", "Game (Track 2).bin"};
  const size_t sizes[] = {data.size(), sound.size()};
  for (int i = 0; i < 2; i++)
    dat += "  <rom name=\"" + bins[i] + "\" size=\"" + std::to_string(sizes[i]) + "\" sha1=\"" +
           Sha1(bins[i]) + "\"/>\n";
  dat += " </game>\n</datafile>\n";
  runner.Put("set.dat", Bytes(dat.begin(), dat.end()));
  RunResult r = runner.Run("-v set.dat Game.chd");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(Sha1(bins[0])), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(Sha1(bins[1])), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  02     AUDIO             190"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("matches the game \"Game (Japan)\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2 tracks checked, faults found: 0"), std::string::npos) << r.out;
}

TEST_F(VerifyChd, FaultsGiveTheirLineAndStatus1) {
  const Bytes good = ReadFileBytes(File("Game.chd"));
  // The first hunk's data lies right after the header and the metadata that
  // chdman writes first: damage a byte well inside the compressed hunks.
  struct Case {
    const char* name;
    std::function<void(Bytes*)> change;
    const char* line;
  };
  const Case cases[] = {
      {"damaged hunk", [](Bytes* b) { (*b)[b->size() / 3] ^= 0x5A; }, "hunk "},
      {"wrong SHA-1", [](Bytes* b) { (*b)[84] ^= 1; }, "the SHA-1 of data and metadata"},
      {"wrong data SHA-1", [](Bytes* b) { (*b)[64] ^= 1; }, "the SHA-1 of the data,"},
      {"GD-ROM",
       [](Bytes* b) {
         auto at = std::search(b->begin(), b->end(), std::begin("CHT2"), std::end("CHT2") - 1);
         memcpy(&*at, "CHGD", 4);
       },
       "GD-ROM (Dreamcast)"},
      {"cut", [](Bytes* b) { b->resize(b->size() / 2); }, "the CHD is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Changed(c.change);
    RunResult r = runner.Run("-v Bad.chd");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out << r.err;
  }
  // A damaged hunk names its track and LBA.
  Changed(cases[0].change);
  RunResult r = runner.Run("-v --json Bad.chd");
  EXPECT_NE(r.out.find("\"status\":\"faults\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"kind\":\"hunk-"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"lba\":"), std::string::npos) << r.out;
}

TEST_F(VerifyChd, AParentIsNamedBySha1AndGivenByParent) {
  ASSERT_EQ(rename(File("Game.chd").c_str(), File("Parent.chd").c_str()), 0);
  runner.Put("Game (Track 2).bin", Join({Silence(150), Tone(40, 8)}));
  std::string log;
  ASSERT_EQ(RunCommand("chdman createcd -f -i '" + File("Game.cue") + "' -o '" + File("Game.chd") +
                           "' -op '" + File("Parent.chd") + "'",
                       &log),
            0)
      << log;
  ChdSums parent = ChdmanInfo(File("Parent.chd"));
  RunResult r = runner.Run("-v Game.chd");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.out.find("refer to a parent CHD with the SHA-1 " + parent.sha1 + "; name it with --parent FILE"),
      std::string::npos)
      << r.out << r.err;
  r = runner.Run("-v --parent Parent.chd Game.chd");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(Sha1("Game (Track 2).bin")), std::string::npos) << r.out;
}

// -l: the header's figures and the tracks; a CHD that is not read says why.
TEST_F(VerifyChd, Report) {
  ChdSums sums = ChdmanInfo(File("Game.chd"));
  RunResult r = runner.Run("-l Game.chd");
  EXPECT_EQ(r.status, 0) << r.err;
  for (const std::string& line :
       {std::string("Codecs:      cdlz, cdzl, cdfl"), "Data SHA-1:  " + sums.dataSha1,
        "SHA-1:       " + sums.sha1, std::string("Parent:      none"),
        std::string("     01          0         30       0  MODE1_RAW"),
        std::string("     02        180         40     150  AUDIO")})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  r = runner.Run("-l --json Game.chd");
  EXPECT_NE(r.out.find("\"status\":\"ok\",\"version\":5,\"codecs\":[\"cdlz\",\"cdzl\",\"cdfl\"]"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"pregap\":150,\"pregapStored\":true"), std::string::npos) << r.out;
  Changed([](Bytes* b) {
    auto at = std::search(b->begin(), b->end(), std::begin("CHT2"), std::end("CHT2") - 1);
    memcpy(&*at, "CHGD", 4);
  });
  r = runner.Run("-l Bad.chd");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("GD-ROM (Dreamcast)"), std::string::npos) << r.err;
}

}  // namespace
