// The file-manager registration of the settings window: registering and removing the
// verbs, other programs' types, the desktop entries, and a read-only store.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include "desktop_integration.h"
#include "message_box.h"
#include "registry.h"
#include "settings_file.h"
#include "settings_window.h"
#include "shell_registration.h"
#include "test_files.h"

namespace {

// Drives registration through a real settings window while the registry calls go to a store file
// in a temporary folder. The first tests call the register and unregister functions directly and
// read the result back with Default and Exists; the read-only test goes through OkClicked instead
// and looks at the messages caught in shown. The later tests follow the same store out to desktop
// entries and MIME types, first by reading the exported files, then by asking the desktop's own
// tools. The store, its read-only flag, the message handler and XDG_DATA_HOME are shared by the
// whole process, so they have to be set before the step that uses them.
class Registration : public ::testing::Test {
 protected:
  // The store is redirected before the window is built, so whatever the window reads while being
  // constructed already comes from the test's file. The handler answers each message with kIdOk
  // and keeps its text, so no test waits for a person.
  void SetUp() override {
    reg::UseStore(dir.File("VZIUtil.reg"));
    reg::SetReadOnly(false);
    settings = std::make_unique<SettingsFile>(dir.File("VZIUtil.ini"));
    form = std::make_unique<SettingsWindow>(settings.get());
    SetMessageHandler([this](const MessageRequest& r) {
      shown.push_back(r.text);
      return kIdOk;
    });
  }
  // The handler set in SetUp captures this, so it is replaced by one without captures before the
  // fixture is destroyed. Clearing the read-only flag keeps ReadOnlyStoreOnOk from affecting the
  // tests that run after it.
  void TearDown() override {
    reg::SetReadOnly(false);
    SetMessageHandler([](const MessageRequest&) { return kIdOk; });
  }
  std::string Default(const std::string& key) {
    std::string v;
    return ReadClassDefault(key, &v) ? v : "<none>";
  }
  bool Exists(const std::string& key) {
    reg::Key k;
    return reg::OpenKey(reg::kClassesRoot, key, reg::kRead, &k);
  }
  std::string Store() {
    Bytes b = ReadFileBytes(dir.File("VZIUtil.reg"));
    return std::string(b.begin(), b.end());
  }
  // Members are destroyed in reverse order, and that order matters: the window goes before the
  // settings it points to, and the folder goes last, after everything that may have files in it.
  TempDir dir;
  std::unique_ptr<SettingsFile> settings;
  std::unique_ptr<SettingsWindow> form;
  std::vector<std::string> shown;
};

TEST_F(Registration, CleanRegistrationAndRemoval) {
  ASSERT_EQ(RegisterImageType(form.get()), 1);
  const std::string type = "KIVO.VirtualCD.Image.File";
  EXPECT_EQ(Default(".VZI"), type);
  EXPECT_EQ(Default(".vzi"), type) << "keys without regard to case";
  EXPECT_EQ(Default(type), "Virtual CD-ROM Image File");
  EXPECT_NE(Default(type + "\\DefaultIcon").find(",0"), std::string::npos);
  EXPECT_EQ(Default(type + "\\Shell\\showinfo"), "&View Infomation");
  EXPECT_EQ(Default(type + "\\Shell\\showinfo\\command"), VerbCommand("-l"));
  // The tail is compared because the start holds the program's path, which depends on where the
  // test runs. Quote, blank, -l, blank and the quoted %1 make 1 + 1 + 2 + 1 + 4 = 9 characters.
  EXPECT_EQ(VerbCommand("-l").substr(VerbCommand("-l").size() - 9), "\" -l \"%1\"");
  // With an empty switch the two blanks around it remain, so the tail has 1 + 2 + 4 = 7
  // characters. The start position comes from VerbCommand(""), so the stored command must also
  // have that length to match.
  EXPECT_EQ(Default(type + "\\Shell\\iso_convert\\command").substr(VerbCommand("").size() - 7), "\"  \"%1\"")
      << "no switch: two blanks";
  EXPECT_EQ(Default(type + "\\Shell\\edit_track"), "&Edit Track");
  EXPECT_EQ(Default(type + "\\Shell\\cue_convert"), "Convert to &CUE/BIN");
  EXPECT_EQ(Default(type + "\\Shell\\cue_convert\\command"), VerbCommand("-c"));
  EXPECT_EQ(Default(type + "\\Shell\\chd_convert"), "Convert to C&HD");
  EXPECT_EQ(Default(type + "\\Shell\\chd_convert\\command"), VerbCommand("--chd"));
  EXPECT_EQ(Default(type + "\\Shell\\verify"), "Veri&fy");
  EXPECT_EQ(Default(type + "\\Shell\\verify\\command"), VerbCommand("-v"));
  // Comparing the store file byte for byte also catches duplicate keys or changed values that the
  // single lookups above would not notice.
  std::string once = Store();
  ASSERT_EQ(RegisterImageType(form.get()), 1);
  EXPECT_EQ(Store(), once) << "registering twice is registering once";
  ASSERT_EQ(UnregisterImageType(form.get()), 1);
  EXPECT_FALSE(Exists(".VZI"));
  EXPECT_FALSE(Exists(type));
}

TEST_F(Registration, AnotherProgramsType) {
  // These keys stand for a program that claimed the extension earlier. Registration has to follow
  // .VZI to Other.Image and add its verbs there, leaving the extension's default, the description
  // and the icon as they were.
  ASSERT_TRUE(CreateClassKey(".VZI", "Other.Image"));
  ASSERT_TRUE(CreateClassKey("Other.Image", "Their description"));
  ASSERT_TRUE(CreateClassKey("Other.Image\\DefaultIcon", "their.png"));
  ASSERT_EQ(RegisterImageType(form.get()), 1);
  EXPECT_EQ(Default(".VZI"), "Other.Image");
  EXPECT_EQ(Default("Other.Image"), "Their description");
  EXPECT_EQ(Default("Other.Image\\DefaultIcon"), "their.png");
  EXPECT_EQ(Default("Other.Image\\Shell\\showinfo\\command"), VerbCommand("-l"));
  ASSERT_EQ(UnregisterImageType(form.get()), 1);
  // Removal takes out the verbs only. Deleting the type or the .VZI key here, as happens with our
  // own type in the test above, would destroy another program's registration.
  EXPECT_TRUE(Exists("Other.Image"));
  EXPECT_FALSE(Exists("Other.Image\\Shell\\showinfo"));
  EXPECT_FALSE(Exists("Other.Image\\Shell\\iso_convert"));
  EXPECT_EQ(Default(".VZI"), "Other.Image");
}

TEST_F(Registration, ExistingIconKeptAndSharedTrackType) {
  // Only the icon key exists beforehand, without a .VZI key, so the type is still ours but its
  // icon is already chosen. Registration may fill in a missing icon, not replace one.
  ASSERT_TRUE(CreateClassKey("KIVO.VirtualCD.Image.File\\DefaultIcon", "mine.png"));
  ASSERT_EQ(RegisterImageType(form.get()), 1);
  EXPECT_EQ(Default("KIVO.VirtualCD.Image.File\\DefaultIcon"), "mine.png");

  ASSERT_EQ(RegisterTrackType(form.get(), ".ISO"), 1);
  ASSERT_EQ(RegisterTrackType(form.get(), ".IMG"), 1);
  EXPECT_EQ(Default(".ISO"), "KIVO.CD.Track.Image.File");
  EXPECT_EQ(Default(".IMG"), "KIVO.CD.Track.Image.File");
  EXPECT_EQ(Default("KIVO.CD.Track.Image.File\\Shell\\vzi_convert"), "Convert to &VZI");
  // .IMG still names the shared type at this point, so removing .ISO may delete only the
  // extension's own key; otherwise .IMG would point at a type that no longer exists.
  ASSERT_EQ(UnregisterTrackType(form.get(), ".ISO"), 1);
  EXPECT_FALSE(Exists(".ISO"));
  EXPECT_TRUE(Exists(".IMG"));
  EXPECT_TRUE(Exists("KIVO.CD.Track.Image.File")) << "the shared type stays";
}

TEST_F(Registration, ExplorerChoiceCleared) {
  reg::Key k;
  bool existed;
  // Explorer keeps the user's own choice of program for an extension here, apart from the classes,
  // and it can take precedence over them. A value left behind could hide the newly registered
  // verbs.
  std::string path = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.VZI";
  ASSERT_TRUE(reg::CreateKey(reg::kCurrentUser, path, reg::kFull, &k, &existed));
  ASSERT_TRUE(reg::SetValue(k, "Application", "other.exe"));
  ASSERT_EQ(RegisterImageType(form.get()), 1);
  std::string value;
  // The key handle opened before registration is used again. The check is that the value can no
  // longer be read, whether the value alone or its whole key was removed.
  EXPECT_FALSE(reg::QueryValue(k, "Application", &value));
}

TEST_F(Registration, ReadOnlyStoreOnOk) {
  // The store is locked only now, after SetUp has built the window, so the failure falls on the OK
  // step. One image type and one track type are checked, which gives the two messages expected
  // below.
  reg::SetReadOnly(true);
  form->regist->setChecked(true);
  form->ExtBoxes[0]->setChecked(true);
  form->OkClicked();
  ASSERT_EQ(shown.size(), 2u) << "one message per extension without a type";
  EXPECT_EQ(shown[0], "Failed in registoration to HKEY_CLASSES_ROOT of .VZI");
  EXPECT_EQ(shown[1], "Failed in registoration to HKEY_CLASSES_ROOT of .ISO");
  // The settings live in their own file, not in the store, so a failed registration must not keep
  // the user's choices from being saved.
  EXPECT_TRUE(settings->ReadBool("VZI2ISO_MISC", "REGIST", false)) << "the settings are still written";
}

TEST_F(Registration, DesktopEntriesFollowTheStore) {
  // Desktop data is looked up and written below XDG_DATA_HOME. Pointing it into the temporary
  // folder before the export keeps the test away from the real user's menus and MIME types.
  setenv("XDG_DATA_HOME", dir.File("share").c_str(), 1);
  ASSERT_EQ(RegisterImageType(form.get()), 1);
  ASSERT_EQ(RegisterTrackType(form.get(), ".ISO"), 1);
  // The export is given only the program's path, not the types registered above, so the entries
  // checked below have to be derived from the store.
  ExportDesktopIntegration("/opt/vzi/VZIUtil");
  std::string apps = dir.File("share/applications/");
  Bytes info = ReadFileBytes(apps + "vziutil-showinfo.desktop");
  std::string text(info.begin(), info.end());
  EXPECT_NE(text.find("Name=View Infomation\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Name[ja]=情報表示\n"), std::string::npos) << "the Japanese menu entry: " << text;
  // The "%1" of the registry command becomes %f, the desktop entry field for a single file, and
  // the program's path is quoted so that blanks in it would not split the command.
  EXPECT_NE(text.find("Exec=\"/opt/vzi/VZIUtil\" -l %f\n"), std::string::npos) << text;
  EXPECT_NE(text.find("application/x-vziutil-vzi;"), std::string::npos) << "a type of our own for .vzi";
  Bytes pack = ReadFileBytes(apps + "vziutil-vzi_convert.desktop");
  EXPECT_EQ(std::string(pack.begin(), pack.end()).find("x-vziutil-iso"), std::string::npos)
      << "the system's own type of .iso is used";
  Bytes mime = ReadFileBytes(dir.File("share/mime/packages/vziutil.xml"));
  const std::string mimeText(mime.begin(), mime.end());
  EXPECT_NE(mimeText.find("<glob pattern=\"*.vzi\"/>"), std::string::npos);
  EXPECT_NE(mimeText.find("<comment xml:lang=\"ja\">仮想 CD-ROM イメージファイル</comment>"),
            std::string::npos)
      << mimeText;
  // The validator is optional: without it on the machine this part is skipped. Where it exists, it
  // must accept the entry of each verb, the image verbs as well as the packing one.
  if (system("command -v desktop-file-validate >/dev/null 2>&1") == 0) {
    for (const char* verb :
         {"iso_convert", "showinfo", "edit_track", "cue_convert", "chd_convert", "verify", "vzi_convert"})
      EXPECT_EQ(system(("desktop-file-validate '" + apps + "vziutil-" + verb + ".desktop'").c_str()), 0)
          << verb;
  }
  if (system("command -v gio >/dev/null 2>&1") == 0) {  // the desktop resolves a .VZI file to our type
    // The content is 200 zero bytes, which say nothing about the format, so the type has to come
    // from the name. The upper-case extension checks that the lower-case glob matches it too.
    WriteFileBytes(dir.File("disc.VZI"), Bytes(200, 0));
    std::string cmd = "XDG_DATA_HOME='" + dir.File("share") + "' gio info -a standard::content-type '" +
                      dir.File("disc.VZI") + "' > '" + dir.File("gio.txt") + "' 2>/dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0);
    Bytes said = ReadFileBytes(dir.File("gio.txt"));
    EXPECT_NE(std::string(said.begin(), said.end()).find("application/x-vziutil-vzi"), std::string::npos);
  }
  ASSERT_EQ(UnregisterImageType(form.get()), 1);
  ASSERT_EQ(UnregisterTrackType(form.get(), ".ISO"), 1);
  // A second export after both removals has to delete what the first one wrote, not merely write
  // nothing new. The loop searches the whole data folder for leftover file names containing
  // vziutil.
  ExportDesktopIntegration("/opt/vzi/VZIUtil");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.File("share")))
    EXPECT_EQ(entry.path().filename().string().find("vziutil"), std::string::npos) << entry.path();
}

// The desktop's own clients see what OK registers: GLib's MIME database
// client lists our entries for each registered type, and xdg-mime, the way
// a GIO file manager and a generic desktop ask, gives our type to a .vzi
// file; after unchecking, none of our entries is listed.
class FileManagerClients : public Registration {
 protected:
  // Standard output of a shell command run against the private data folder.
  std::string Output(const std::string& command) {
    // LC_ALL=C keeps the tools' output untranslated so it can be parsed. The assignments stand
    // directly before the command, so a command may itself begin with a further assignment, as the
    // XDG_CURRENT_DESKTOP call below does.
    std::string cmd = "cd '" + dir.path() + "' && LC_ALL=C XDG_DATA_HOME='" + dir.File("share") + "' " +
                      command + " > '" + dir.File("out.txt") + "' 2>/dev/null";
    if (system(cmd.c_str()) != 0) return "<failed: " + command + ">";
    Bytes out = ReadFileBytes(dir.File("out.txt"));
    return std::string(out.begin(), out.end());
  }
  std::string TypeOf(const std::string& file) {
    std::string info = Output("gio info -a standard::content-type '" + dir.File(file) + "'");
    size_t at = info.find("standard::content-type: ");
    // The label "standard::content-type: " is 24 characters long, so the type runs from at + 24 to
    // the end of that line. Without the label the whole output is returned and appears in the
    // failed comparison.
    return at == std::string::npos ? info : info.substr(at + 24, info.find('\n', at) - at - 24);
  }
  // Our entries (vziutil-*.desktop) that `gio mime` lists for a type.
  std::set<std::string> OurEntriesFor(const std::string& type) {
    std::istringstream lines(Output("gio mime '" + type + "'"));
    std::set<std::string> entries;
    for (std::string line; std::getline(lines, line);) {  // an entry ends its line
      // Takes the last word of the line. If the line has no blank, find_last_of gives npos, and
      // npos + 1 wraps to 0, so the whole line is taken. The set merges an entry that is listed
      // more than once.
      std::string entry = line.substr(line.find_last_of(" \t") + 1);
      if (entry.rfind("vziutil-", 0) == 0 && entry.ends_with(".desktop")) entries.insert(entry);
    }
    return entries;
  }
  // Sets the complete state, not a change: each visible box whose text is not in extensions gets
  // unchecked, so PressOk(false, {}) withdraws everything the window shows. Hidden boxes keep
  // their state.
  void PressOk(bool images, const std::set<std::string>& extensions) {
    form->regist->setChecked(images);
    for (QCheckBox* box : form->ExtBoxes)
      if (!box->isHidden()) box->setChecked(extensions.count(box->text().toStdString()) > 0);
    form->OkClicked();
  }
};

TEST_F(FileManagerClients, SeeTheRegisteredVerbsAndNoneAfterUnchecking) {
  // Unlike the optional tools in the test above, these are required: a missing one fails the test
  // instead of skipping it.
  for (const char* tool : {"gio", "xdg-mime", "update-mime-database", "update-desktop-database"})
    ASSERT_EQ(system(("command -v " + std::string(tool) + " >/dev/null").c_str()), 0)
        << tool << " is missing";
  setenv("XDG_DATA_HOME", dir.File("share").c_str(), 1);
  for (const char* f : {"disc.vzi", "game.iso", "disc.cue"}) WriteFileBytes(dir.File(f), Bytes(4096, 0));
  const std::string vziType = "application/x-vziutil-vzi";
  // Each of these must be listed, but the list need not end there: further entries for the type do
  // not fail the test.
  const std::set<std::string> imageVerbs = {"vziutil-cue_convert.desktop", "vziutil-chd_convert.desktop",
                                            "vziutil-edit_track.desktop", "vziutil-iso_convert.desktop",
                                            "vziutil-showinfo.desktop"};

  PressOk(true, {".ISO", ".CUE"});
  EXPECT_EQ(TypeOf("disc.vzi"), vziType);
  std::set<std::string> listed = OurEntriesFor(vziType);
  for (const std::string& verb : imageVerbs)
    EXPECT_TRUE(listed.count(verb)) << verb << " not listed for .vzi";
  EXPECT_FALSE(listed.count("vziutil-vzi_convert.desktop")) << "packing is not offered for an image";
  struct {
    const char* file;
    const char* extension;
  } const tracks[] = {{"game.iso", ".ISO"}, {"disc.cue", ".CUE"}};
  for (const auto& t : tracks) {
    // The type names of .iso and .cue belong to the system, so they are asked for rather than
    // written down. The comparison is of whole sets: the packing entry and no other of ours.
    std::string type = TypeOf(t.file);
    EXPECT_EQ(OurEntriesFor(type), std::set<std::string>{"vziutil-vzi_convert.desktop"})
        << t.extension << " (" << type << ")";
  }
  for (const char* desktop : {"GNOME", "X-Generic"}) {
    // For a desktop it does not know, xdg-mime relies on the mimetype program, so that round is
    // skipped where the program is not installed.
    if (std::string(desktop) == "X-Generic" && system("command -v mimetype >/dev/null") != 0) continue;
    EXPECT_EQ(Output("XDG_CURRENT_DESKTOP=" + std::string(desktop) + " xdg-mime query filetype '" +
                     dir.File("disc.vzi") + "'"),
              vziType + "\n")
        << desktop;
  }

  PressOk(false, {});
  EXPECT_TRUE(OurEntriesFor(vziType).empty());
  for (const auto& t : tracks) EXPECT_TRUE(OurEntriesFor(TypeOf(t.file)).empty()) << t.extension;
  // The type itself stays only where the package declares it for everyone.
  if (!std::filesystem::exists("/usr/share/mime/packages/vziutil.xml")) {
    EXPECT_NE(TypeOf("disc.vzi"), vziType);
  }
  unsetenv("XDG_DATA_HOME");
}

}  // namespace
