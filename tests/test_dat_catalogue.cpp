// DAT files: tracks pair with a game's roms one to one; damaged files are
// refused with their line and add nothing.
#include <gtest/gtest.h>

#include "dat_catalogue.h"
#include "test_files.h"

namespace {

// Forty characters from a to f have the shape of a SHA-1 in hex, so these stand in for real
// digests and stay easy to tell apart.
const std::string kA(40, 'a'), kB(40, 'b'), kC(40, 'c'), kD(40, 'd');

// The size is signed so that a test can write a negative one. No line break is added, so callers
// decide which line each rom is on, and the expected error lines depend on that.
std::string Rom(const std::string& name, int64_t size, const std::string& sha1) {
  return "<rom name=\"" + name + "\" size=\"" + std::to_string(size) + "\" sha1=\"" + sha1 + "\"/>";
}

// Two four-track games that share their first three tracks, and a game of
// one track; each lists its sheet too.
std::string Dat() {
  // No track list below contains this sheet's hash, yet four tracks must match a game that lists
  // five roms, so a match must not wait for the sheet.
  std::string cue = Rom("x.cue", 90, std::string(40, 'e'));
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
         "\"http://www.logiqx.com/Dats/datafile.dtd\">\n<datafile>\n<header><name>t</name></header>\n"
         "<game name=\"Four &amp; More\">" +
         cue + Rom("1", 2352, kA) + Rom("2", 4704, kB) + Rom("3", 2352, kC) + Rom("4", 2352, kD) +
         "</game>\n"
         "<game name=\"Four Again\">" +
         cue + Rom("1", 2352, kA) + Rom("2", 4704, kB) + Rom("3", 2352, kC) + Rom("4", 7056, kD) +
         "</game>\n"
         "<machine name=\"Single\">" +
         Rom("1", 2352, kA) + "</machine>\n</datafile>\n";
}

// GoogleTest builds a new fixture for each test, so no test sees another's files.
class DatFiles : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const std::string& text) {
    std::string path = dir.path() + "/" + name;
    WriteFileBytes(path, Bytes(text.begin(), text.end()));
    return path;
  }
  TempDir dir;
};

TEST_F(DatFiles, TracksPairWithRomsOneToOne) {
  DatCatalogue dats;
  std::string error;
  ASSERT_TRUE(dats.Load(Put("a.dat", Dat()), &error)) << error;
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, std::string>> tracks;
    const char* game;            // the matching game, or ""
    // Zero-based indexes into tracks that found no rom of their own. With track 4 a copy of track
    // 3, index 2 takes the only kC rom and index 3 is left over. With a track missing, all three
    // given tracks pair and the list is empty, but the game's fourth rom is unused, so there is
    // still no match.
    std::vector<int> unmatched;  // otherwise
  } cases[] = {
      {"exact", {{2352, kA}, {4704, kB}, {2352, kC}, {2352, kD}}, "Four & More", {}},
      {"order does not matter", {{4704, kB}, {2352, kA}, {2352, kD}, {2352, kC}}, "Four & More", {}},
      {"the other size of a SHA-1", {{2352, kA}, {4704, kB}, {2352, kC}, {7056, kD}}, "Four Again", {}},
      {"one track", {{2352, kA}}, "Single", {}},
      {"track 4 a copy of track 3", {{2352, kA}, {4704, kB}, {2352, kC}, {2352, kC}}, "", {3}},
      {"a track twice, the game once", {{2352, kA}, {2352, kA}}, "", {1}},
      {"a track missing", {{2352, kA}, {4704, kB}, {2352, kC}}, "", {}},
      {"a track too many", {{2352, kA}, {4704, kB}, {2352, kC}, {2352, kD}, {2352, kD}}, "", {4}},
      {"a size that differs", {{2352, kA}, {4704, kB}, {2352, kC}, {4704, kD}}, "", {3}},
      {"nothing known", {{2352, std::string(40, 'f')}, {2352, "not hex"}}, "", {0, 1}},
  };
  for (const Case& c : cases) {
    DatMatch m = dats.Match(c.tracks);
    // The first character of an empty string is the terminating zero, so an empty game name means
    // that no match is expected.
    EXPECT_EQ(m.matched, *c.game != 0) << c.name;
    if (m.matched) {
      EXPECT_EQ(m.game, c.game) << c.name;
    }
    // Checked for matches too, where the list must be empty.
    EXPECT_EQ(m.unmatchedTracks, c.unmatched) << c.name;
  }
}

TEST_F(DatFiles, DamagedFilesAreRefusedWithTheirLineAndAddNothing) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // the start of the reason
  } cases[] = {
      {"cut short", "<datafile>\n<game name=\"g\">\n" + Rom("1", 2352, kA) + "\n", "line 4: "},
      {"not a DAT", "<?xml version=\"1.0\"?>\n<other/>\n", "line 2: no <datafile> element"},
      {"a rom without SHA-1",
       "<datafile>\n<game name=\"g\">\n<rom name=\"1\" size=\"2352\"/>\n</game></datafile>",
       "line 3: a <rom> without a valid size and sha1"},
      {"a size that is no number", "<datafile><game name=\"g\">" + Rom("1", -2352, kA) + "</game></datafile>",
       "line 1: a <rom> without"},
      {"empty", "", "line 1: "},
      {"no game", "<?xml version=\"1.0\"?>\n<datafile>\n<header/>\n</datafile>\n",
       "no game with a track is listed"},
      {"a game of nothing but its sheet",
       "<datafile><game name=\"g\"><rom name=\"g.cue\" size=\"80\" sha1=\"" + std::string(40, 'a') +
           "\"/></game></datafile>",
       "no game with a track is listed"},
  };
  for (const Case& c : cases) {
    // A new catalogue for each case, so that Empty() speaks for this file alone.
    DatCatalogue dats;
    std::string error;
    EXPECT_FALSE(dats.Load(Put("bad.dat", c.text), &error)) << c.name;
    // Searching backwards from position 0 can only find the text at the very start, so this is a
    // prefix test.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
    EXPECT_TRUE(dats.Empty()) << c.name;
  }
  DatCatalogue dats;
  std::string error;
  EXPECT_FALSE(dats.Load(dir.path() + "/missing.dat", &error));
  // Compared whole: a file that can't be read has no line to name.
  EXPECT_EQ(error, "cannot be read");
}

// A second file adds its games to the first's; a damaged one after a good
// one leaves the good one's games.
TEST_F(DatFiles, FilesAddUp) {
  DatCatalogue dats;
  std::string error;
  ASSERT_TRUE(dats.Load(Put("a.dat", Dat()), &error)) << error;
  ASSERT_TRUE(dats.Load(
      Put("b.dat", "<datafile><game name=\"B\">" + Rom("1", 100, kB) + "</game></datafile>"), &error))
      << error;
  // The kC rom is complete before the text breaks off inside its game, so a loader that stored
  // games or roms as it read them would be caught by the last check.
  EXPECT_FALSE(dats.Load(Put("c.dat", "<datafile><game name=\"C\">" + Rom("1", 100, kC)), &error));
  // The first file lists kB with 4704 bytes only, so size 100 can come only from the second.
  EXPECT_EQ(dats.Match({{100, kB}}).game, "B");
  EXPECT_EQ(dats.Match({{2352, kA}}).game, "Single");
  EXPECT_FALSE(dats.Match({{100, kC}}).matched);
}

}  // namespace
