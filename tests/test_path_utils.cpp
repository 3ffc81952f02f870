// Path utilities: the parts of a path, names from either platform, extensions,
// folders and drives, track-number suffixes, name comparison.
#include <gtest/gtest.h>

#include <string>

#include "path_utils.h"

namespace {

// Checks the path helpers on plain strings, mostly through tables whose rows give an input and the
// results expected for it. One row of PathCase goes through several functions, so their ideas of
// folder, name and extension must agree with each other. Some helpers cut the string they are
// given and return the number of bytes removed; the tests hand those a writable copy and check
// both the count and what is left.
struct PathCase {
  const char* path;
  const char* name;    // FileNamePart
  const char* folder;  // FolderOf
  const char* base;    // BaseName
  const char* noExt;   // StripExtension
  const char* toWav;   // ReplaceExtension(path, ".wav")
};

TEST(PathUtils, PartsOfPaths) {
  const PathCase cases[] = {
      {"/x/y.iso", "y.iso", "/x/", "y", "/x/y", "/x/y.wav"},
      {"name.iso", "name.iso", "", "name", "name", "name.wav"},
      {"/dir.x/name", "name", "/dir.x/", "name", "/dir.x/name", "/dir.x/name.wav"},
      {"song.mp3", "song.mp3", "", "song", "song", "song.wav"},
      {"track2", "track2", "", "track2", "track2", "track2.wav"},
      {"a.b.c", "a.b.c", "", "a.b", "a.b", "a.b.wav"},
      {".cue", ".cue", "", ".cue", ".cue", ".cue.wav"},  // a leading dot is no extension
      {"/file.iso", "file.iso", "/", "file", "/file", "/file.wav"},
      {"/x/", "", "/x/", "", "/x/", "/x/.wav"},
      {"", "", "", "", "", ".wav"},
  };
  for (const PathCase& c : cases) {
    EXPECT_STREQ(FileNamePart(c.path), c.name) << c.path;
    EXPECT_EQ(FileNameCopy(c.path), c.name) << c.path;
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(BaseName(c.path), c.base) << c.path;
    // StripExtension shortens the text in place but cannot change the size of s, so the result is
    // compared as a C string. For "/x/y.iso" it removes 8 - 4 = 4 bytes.
    std::string s = c.path;
    int removed = StripExtension(s.data());
    EXPECT_STREQ(s.c_str(), c.noExt) << c.path;
    EXPECT_EQ(size_t(removed), strlen(c.path) - strlen(c.noExt)) << c.path;
    EXPECT_EQ(ReplaceExtension(c.path, ".wav"), c.toWav) << c.path;
    // Set again, because StripExtension has already cut s.
    s = c.path;
    EXPECT_EQ(size_t(CutToFolder(s.data())), strlen(c.path) - strlen(c.folder)) << c.path;
    EXPECT_STREQ(s.c_str(), c.folder) << c.path;
  }
}

// Both separators count on any platform, since a name stored in a file may come from either one.
TEST(PathUtils, NamesFromEitherPlatform) {
  EXPECT_STREQ(FileNamePartAnySeparator("D:\\rips\\x.bin"), "x.bin");
  EXPECT_STREQ(FileNamePartAnySeparator("../a/b.wav"), "b.wav");
  EXPECT_STREQ(FileNamePartAnySeparator("..\\..\\evil.wav"), "evil.wav");
  EXPECT_STREQ(FileNamePartAnySeparator("plain"), "plain");
}

TEST(PathUtils, HasExtension) {
  EXPECT_EQ(HasExtension("TRACK01.WAV", ".wav"), 1);
  EXPECT_EQ(HasExtension("track01.wav", ".WAV"), 1);
  // A name shorter than the extension must give 0, and the empty extension below fits any name.
  EXPECT_EQ(HasExtension("a", ".wav"), 0);
  EXPECT_EQ(HasExtension("song.mp3", ".wav"), 0);
  EXPECT_EQ(HasExtension("x.wav", ""), 1);
}

TEST(PathUtils, FoldersAndDrives) {
  EXPECT_EQ(SameFolder("/a/b/x.iso", "/a/b/y.wav"), 1);
  EXPECT_EQ(SameFolder("/a/b/x.iso", "/a/c/x.iso"), 0);
  // Two names without a folder are in the same one.
  EXPECT_EQ(SameFolder("x.iso", "y.iso"), 1);
  EXPECT_EQ(SameDrive("/tmp/a", "/tmp/b"), 1);
}

struct SuffixCase {
  const char* name;
  int digitsRemoved;
  int hasTrackNumber;
};

// After a separator one or two digits make a track number. Without one, three digits with a
// leading zero do ("Disc001"), but "Disc01", "Disc101" and "a0001" do not. TrimTrailingDigits
// keeps the first character, so "05" loses one digit and "5" none.
TEST(PathUtils, TrackNumberSuffix) {
  const SuffixCase cases[] = {
      {"Disc_01", 2, 1}, {"Disc001", 3, 1}, {"Disc01", 2, 0}, {"Disc", 0, 0},
      {"Disc-7", 1, 1},  {"Disc 12", 2, 1}, {"Disc~3", 1, 1}, {"Disc101", 3, 0},
      {"5", 0, 0},       {"05", 1, 0},      {"a0001", 4, 0},  {"x%2", 1, 1},
  };
  for (const SuffixCase& c : cases) {
    EXPECT_EQ(HasTrackNumberSuffix(c.name), c.hasTrackNumber) << c.name;
    std::string s = c.name;
    EXPECT_EQ(TrimTrailingDigits(s.data()), c.digitsRemoved) << c.name;
  }
  // An array and not a literal, because the function writes to it. The second call finds the
  // letter c at the end and changes nothing.
  char sep[] = "abc_";
  EXPECT_EQ(RemoveTrailingSeparator(sep), 1);
  EXPECT_STREQ(sep, "abc");
  EXPECT_EQ(RemoveTrailingSeparator(sep), 0);
  char empty[] = "";
  EXPECT_EQ(RemoveTrailingSeparator(empty), 0);
}

// The order of file managers: case ignored, digit runs by value.
TEST(PathUtils, CompareNames) {
  // The last row has runs of 20 and 21 digits, more than 64 bits can hold, so the values must be
  // compared without converting them to an integer.
  struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"track2", "Track10", -1},
      {"Track10", "track2", 1},
      {"track02", "track2", -1},  // equal by value: bytes decide
      {"a", "B", -1},
      {"song", "song_2", -1},
      {"t9x", "t10", -1},
      {"disc001", "disc1", -1},
      {"same", "same", 0},
      {"x2y3", "x2y20", -1},
      {"", "a", -1},
      {"99999999999999999999", "100000000000000000000", -1},
  };
  for (const auto& c : cases) {
    int r = CompareNames(c.a, c.b);
    // Only the sign of the result is fixed, so it is reduced to -1, 0 or 1 before the comparison.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

// The progress display's path: whole up to 36 bytes, then cut at a folder
// separator where the last 36 bytes hold one, else at a character.
TEST(PathUtils, ShownPath) {
  // The two dots come on top of the 36 bytes, so a shown path can reach 38. In
  // "/home/someone/tmp/newuser/out/Game.vzi", 38 bytes long, the last 36 begin inside "home", and
  // the cut moves on to the separator before "someone". A separator at the very end is no place to
  // cut, as only "/" would remain.
  const struct {
    std::string path, shown;
  } cases[] = {
      {std::string(36, 'a'), std::string(36, 'a')},
      {"b" + std::string(36, 'a'), ".." + std::string(36, 'a')},
      {"/tmp/newuser/out/" + std::string(30, 'g') + ".vzi", "../" + std::string(30, 'g') + ".vzi"},
      {"/home/tmp/newuser/out/Game.vzi/x", "/home/tmp/newuser/out/Game.vzi/x"},
      {"/home/someone/tmp/newuser/out/Game.vzi", "../someone/tmp/newuser/out/Game.vzi"},
      {"/home/someone/tmp/newuser/out_folder/", "../someone/tmp/newuser/out_folder/"},
      {"/" + std::string(40, 'f') + "/", ".." + std::string(35, 'f') + "/"},  // nothing after the separator
  };
  for (const auto& c : cases) EXPECT_EQ(ShownPath(c.path), c.shown) << c.path;
}

}  // namespace
