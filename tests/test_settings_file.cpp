// The settings file: value forms, files other programs wrote, a failed write that
// leaves the file as it was, and where the file lives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "settings_file.h"
#include "test_files.h"

namespace {

// Runs SettingsFile on real files in a temporary folder: values go in through the Write methods
// and come back through the Read methods, while Text returns the whole file so that its layout can
// be compared byte for byte. One test starts from a file written by hand, another takes away the
// folder's write permission. The last asks DefaultPath where the file belongs, without opening
// one.
std::string Text(const std::string& path) {
  Bytes b = ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}

TEST(SettingsFile, ValueForms) {
  TempDir dir;
  SettingsFile ini(dir.File("VZIUtil.ini"));
  EXPECT_EQ(ini.ReadInteger("A", "X", 7), 7) << "no file: the default";
  ASSERT_TRUE(ini.WriteString("VZI2ISO_FOLDER", "NAME", "/out/it's"));
  ASSERT_TRUE(ini.WriteInteger("VZI2ISO_XA", "OUTPUT_BLOCK", 2048));
  ASSERT_TRUE(ini.WriteBool("VZI2ISO_MISC", "VERBOSE", true));
  ASSERT_TRUE(ini.WriteBool("VZI2ISO_MISC", "WARN_XA", false));
  // Strings are quoted, with an inner apostrophe doubled; numbers and booleans stand bare, and an
  // empty line parts the sections.
  EXPECT_EQ(Text(dir.File("VZIUtil.ini")),
            "[VZI2ISO_FOLDER]\nNAME='/out/it''s'\n\n[VZI2ISO_XA]\nOUTPUT_BLOCK=2048\n\n"
            "[VZI2ISO_MISC]\nVERBOSE=1\nWARN_XA=0\n");
  EXPECT_EQ(ini.ReadString("vzi2iso_folder", "name", ""), "/out/it's") << "names without regard to case";
  EXPECT_EQ(ini.ReadInteger("VZI2ISO_XA", "OUTPUT_BLOCK", 0), 2048);
  EXPECT_TRUE(ini.ReadBool("VZI2ISO_MISC", "VERBOSE", false));
  EXPECT_FALSE(ini.ReadBool("VZI2ISO_MISC", "WARN_XA", true));
  ASSERT_TRUE(ini.WriteInteger("VZI2ISO_XA", "OUTPUT_BLOCK", 2352));
  EXPECT_EQ(ini.ReadInteger("VZI2ISO_XA", "OUTPUT_BLOCK", 0), 2352) << "rewritten in place";
  EXPECT_EQ(ini.ReadSectionKeys("VZI2ISO_MISC"), (std::vector<std::string>{"VERBOSE", "WARN_XA"}));
  EXPECT_TRUE(ini.ReadSectionKeys("NONE").empty());
}

TEST(SettingsFile, ReadsWhatOthersWrote) {
  TempDir dir;
  std::string text =
      "[S]\r\nHEX=0x10\r\nWORD=abc\r\nDQ=\"quoted\"\r\nSQ='single'\r\nBOOL=5\r\nBAD=twelve\r\n; "
      "KEY=comment\r\n";
  WriteFileBytes(dir.File("x.ini"), Bytes(text.begin(), text.end()));
  SettingsFile ini(dir.File("x.ini"));
  EXPECT_EQ(ini.ReadInteger("S", "HEX", 0), 16);
  EXPECT_EQ(ini.ReadString("S", "WORD", ""), "abc");
  EXPECT_EQ(ini.ReadString("S", "DQ", ""), "quoted");
  EXPECT_EQ(ini.ReadString("S", "SQ", ""), "single");
  EXPECT_TRUE(ini.ReadBool("S", "BOOL", false)) << "any non-zero number is true";
  EXPECT_EQ(ini.ReadInteger("S", "BAD", 3), 3) << "not a number: the default";
  EXPECT_TRUE(ini.ReadBool("S", "BAD", true));
  // The line starts with a semicolon, so it is a comment and gives no key even when asked for by
  // its literal text.
  EXPECT_EQ(ini.ReadString("S", "; KEY", "none"), "none");
}

TEST(SettingsFile, FailedWriteLeavesTheFile) {
  TempDir dir;
  std::string folder = dir.File("ro");
  mkdir(folder.c_str(), 0755);
  SettingsFile ini(folder + "/VZIUtil.ini");
  ASSERT_TRUE(ini.WriteInteger("A", "B", 1));
  chmod(folder.c_str(), 0555);  // the temporary file cannot be made
  // Root may write whatever the folder's mode says, so the refusal can be checked only under
  // another user.
  if (geteuid() != 0) {
    EXPECT_FALSE(ini.WriteInteger("A", "B", 2));
    EXPECT_EQ(ini.ReadInteger("A", "B", 0), 1);
  }
  // Deleting the file inside needs write permission on its folder again.
  chmod(folder.c_str(), 0755);
}

TEST(SettingsFile, Location) {
  TempDir dir;
  EXPECT_EQ(SettingsFile::DefaultPath(dir.File("VZIUtil")), dir.File("VZIUtil.ini"));
  setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(SettingsFile::DefaultPath("/no/such/folder/VZIUtil"), "/xdg/VZIUtil.ini")
      << "an unwritable program folder";
  // The second argument is the folder of installed programs. Here it equals the program's own
  // folder, so the XDG path is chosen; with /bin added below, it differs and the file goes beside
  // the program.
  EXPECT_EQ(SettingsFile::DefaultPath(dir.File("vziutil"), dir.path()), "/xdg/VZIUtil.ini")
      << "the installed program, even where it may write";
  EXPECT_EQ(SettingsFile::DefaultPath(dir.File("vziutil"), dir.path() + "/bin"), dir.File("VZIUtil.ini"));
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
