// Outputs born complete: the temporary file, the final rename, and what is
// never followed or replaced.
#include "output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "test_files.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const std::string& path) {
  Bytes b = ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}

void Put(OutputFile* out, const char* text) {
  fputs(text, out->file());
}

TEST(OutputFile, BornCompleteUnderItsName) {
  TempDir dir;
  const std::string target = dir.File("a.iso");
  {
    OutputFile out;
    ASSERT_EQ(out.Create(target), 1);
    Put(&out, "new");
    EXPECT_FALSE(fs::exists(target)) << "the final name appears only at the commit";
    EXPECT_TRUE(fs::exists(out.temporaryPath()));
    ASSERT_EQ(out.Commit(false), 1);
  }
  EXPECT_EQ(Text(target), "new");
  EXPECT_EQ(fs::directory_iterator(dir.path())->path(), target) << "nothing else is left";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(OutputFile, AbandonedOrRefusedLeavesNothing) {
  TempDir dir;
  const std::string target = dir.File("a.iso");
  {
    OutputFile out;
    ASSERT_EQ(out.Create(target), 1);
    Put(&out, "half");
  }  // neither committed nor kept: as after a failure
  EXPECT_TRUE(fs::is_empty(dir.path()));

  WriteFileBytes(target, Bytes{'o', 'l', 'd'});
  OutputFile out;
  ASSERT_EQ(out.Create(target), 1);
  Put(&out, "new");
  EXPECT_EQ(out.Commit(false), 0) << "an existing file is replaced only when the user agreed";
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(Text(target), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  ASSERT_EQ(out.Create(target), 1);
  Put(&out, "new");
  ASSERT_EQ(out.Commit(true), 1);
  EXPECT_EQ(Text(target), "new");
}

// A link planted under the temporary or the final name is never followed:
// its target is untouched and the output is a file of its own.
TEST(OutputFile, PlantedLinksAreNotFollowed) {
  TempDir dir;
  const std::string victim = dir.File("victim"), target = dir.File("g_01.iso");
  WriteFileBytes(victim, Bytes{'v'});
  fs::create_symlink(victim, target + ".new");
  fs::create_symlink(dir.File("nowhere"), target);  // dangling
  OutputFile out;
  ASSERT_EQ(out.Create(target), 1);
  EXPECT_NE(out.temporaryPath(), target + ".new") << "a unique name instead";
  Put(&out, "data");
  EXPECT_EQ(out.Commit(false), 0) << "a dangling link is an existing name too";
  ASSERT_EQ(out.Create(target), 1);
  Put(&out, "data");
  ASSERT_EQ(out.Commit(true), 1);
  EXPECT_EQ(Text(victim), "v");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(Text(target), "data");
  EXPECT_FALSE(fs::exists(dir.File("nowhere")));
}

// A final name of the longest length a name may have: the temporary file
// takes a short unique name in the same folder.
TEST(OutputFile, LongestNamesGetAShortTemporaryName) {
  TempDir dir;
  const std::string target = dir.File(std::string(251, 'n') + ".vzi");  // 255 bytes
  for (int i = 0; i < 2; i++) {
    OutputFile out;
    ASSERT_EQ(out.Create(target), 1) << strerror(errno);
    EXPECT_EQ(fs::path(out.temporaryPath()).parent_path(), fs::path(dir.path()));
    Put(&out, "long");
    ASSERT_EQ(out.Commit(i == 1), 1);
  }
  EXPECT_EQ(Text(target), "long");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// NAME.new that nobody writes was left by a killed run: named, never used
// or removed. One that another run is writing is not a leftover.
TEST(OutputFile, LeftoversAreToldFromFilesBeingWritten) {
  TempDir dir;
  const std::string target = dir.File("g.vzi");
  OutputFile other;
  ASSERT_EQ(other.Create(target), 1);
  ASSERT_EQ(other.temporaryPath(), target + ".new");
  OutputFile out;
  ASSERT_EQ(out.Create(target), 1);
  EXPECT_EQ(out.leftoverPath(), "") << "another run's file being written";
  other.Discard();
  out.Discard();

  WriteFileBytes(target + ".new", Bytes{'h', 'a', 'l', 'f'});
  ASSERT_EQ(out.Create(target), 1);
  EXPECT_EQ(out.leftoverPath(), target + ".new");
  Put(&out, "whole");
  ASSERT_EQ(out.Commit(false), 1);
  EXPECT_EQ(Text(target + ".new"), "half");
  EXPECT_EQ(Text(target), "whole");
}

// A commit that fails still names its temporary file (for the message).
TEST(OutputFile, AFailedCommitNamesItsTemporaryFile) {
  TempDir dir;
  const std::string target = dir.File("g.vzi");
  OutputFile out;
  ASSERT_EQ(out.Create(target), 1);
  WriteFileBytes(target, Bytes{'o'});  // another run was faster
  EXPECT_EQ(out.Commit(false), 0);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(out.temporaryPath(), target + ".new");
  EXPECT_FALSE(fs::exists(target + ".new"));
}

// A set takes its names only together; given up, it leaves every file the
// user had; a member whose name was taken meanwhile fails the set.
TEST(OutputSet, AllOrNothing) {
  TempDir dir;
  const std::string bin = dir.File("g.bin"), cue = dir.File("g.cue");
  WriteFileBytes(bin, Bytes{'o', 'l', 'd'});
  {
    OutputSet set;
    Put(set.Add(bin, true), "new");
    Put(set.Add(cue, false), "sheet");
  }  // a failure before the commit
  EXPECT_EQ(Text(bin), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  OutputSet set;
  Put(set.Add(bin, true), "new");
  Put(set.Add(cue, false), "sheet");
  EXPECT_EQ(set.Commit(), nullptr);
  EXPECT_EQ(Text(bin), "new");
  EXPECT_EQ(Text(cue), "sheet");

  OutputSet taken;
  Put(taken.Add(dir.File("h.bin"), false), "bin");
  Put(taken.Add(dir.File("h.cue"), false), "sheet");
  WriteFileBytes(dir.File("h.cue"), Bytes{'x'});  // another program's, made meanwhile
  const OutputFile* failed = taken.Commit();
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(failed->finalPath(), dir.File("h.cue"));
  EXPECT_EQ(Text(dir.File("h.cue")), "x");
  EXPECT_FALSE(fs::exists(dir.File("h.bin"))) << "checked before the first rename";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3)
      << "no temporary file left";
}

// A set is replaced whole or not at all: a name that cannot be taken (a
// folder planted under it) is found before the first rename; a rename that
// fails all the same puts back the files renamed before it.
TEST(OutputSet, ReplacedWholeOrNotAtAll) {
  TempDir dir;
  const std::string one = dir.File("g (Track 1).bin"), two = dir.File("g (Track 2).bin"),
                    cue = dir.File("g.cue");
  for (const std::string& p : {one, two, cue}) WriteFileBytes(p, Bytes{'o', 'l', 'd'});
  auto entries = [&] { return std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()); };

  fs::remove(two);
  fs::create_directories(two + "/inside");
  {
    OutputSet set;
    Put(set.Add(one, true), "new");
    Put(set.Add(two, true), "new");
    Put(set.Add(cue, true), "sheet");
    const OutputFile* failed = set.Commit();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(failed->finalPath(), two);
  }
  EXPECT_EQ(Text(one), "old");
  EXPECT_EQ(Text(cue), "old");
  EXPECT_EQ(entries(), 3) << "no temporary file left";

  fs::remove_all(two);
  WriteFileBytes(two, Bytes{'o', 'l', 'd'});
  {
    OutputSet set;
    Put(set.Add(one, true), "new");
    Put(set.Add(dir.File("g (Track 3).bin"), false), "new");  // a name the set adds
    OutputFile* second = set.Add(two, true);
    Put(second, "new");
    Put(set.Add(cue, true), "sheet");
    ASSERT_EQ(second->Close(false), 1);
    ASSERT_EQ(unlink(second->temporaryPath().c_str()), 0);  // taken away before the rename
    const OutputFile* failed = set.Commit();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(errno, ENOENT);
  }
  for (const std::string& p : {one, two, cue}) EXPECT_EQ(Text(p), "old") << p;
  EXPECT_FALSE(fs::exists(dir.File("g (Track 3).bin"))) << "a name the set added is freed again";
  EXPECT_EQ(entries(), 3) << "neither temporary nor replaced files left";

  OutputSet set;
  Put(set.Add(one, true), "new");
  Put(set.Add(cue, true), "sheet");
  EXPECT_EQ(set.Commit(), nullptr);
  EXPECT_EQ(Text(one), "new");
  EXPECT_EQ(Text(cue), "sheet");
  EXPECT_EQ(set.FinalPaths(), (std::vector<std::string>{one, cue}));
  EXPECT_EQ(entries(), 3) << "the replaced files are gone";
}

TEST(OutputFile, UnwritableFolderIsReported) {
  TempDir dir;
  OutputFile out;
  EXPECT_EQ(out.Create(dir.File("no/such/a.iso")), 0);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(out.file(), nullptr);
}

}  // namespace
