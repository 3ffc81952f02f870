/*
 * Registers and unregisters file types by writing class keys into the registry store held by the
 * settings window. Registration reads an extension's class name, creates one if there is none, and
 * then hangs shell verbs with captions and command lines under that class. Removal reads the same
 * class name and compares it with the program's own names to decide between deleting whole keys
 * and deleting single verbs. Both directions share the verb tables, so a verb is found again by
 * the key it was added under.
 */
#include "shell_registration.h"

#include <filesystem>

#include "message_request.h"
#include "message_catalogue.h"
#include "settings_window.h"

namespace {

// These names also mark ownership: unregistering compares an extension's class with them. If they
// change, classes registered under the old names are treated as another program's, and only their
// verbs are removed.
const char* kImageType = "KIVO.VirtualCD.Image.File";
const char* kTrackType = "KIVO.CD.Track.Image.File";

// `key` is the registry key under Shell and the only thing removal looks for, so renaming it
// strands verbs already registered. `sw` is the switch placed before the file name, empty for
// plain conversion.
struct Verb {
  const char* key;
  const char* sw;
  const char* japanese;
  const char* english;
};

const Verb kImageVerbs[] = {{"iso_convert", "", "ISO/XA 変換 (&I)", "Convert to &ISO/XA"},
                            {"showinfo", "-l", "情報表示 (&V)", "&View Infomation"},
                            {"edit_track", "-e", "トラック編集 (&E)", "&Edit Track"},
                            {"cue_convert", "-c", "CUE/BIN 変換 (&C)", "Convert to &CUE/BIN"},
                            {"chd_convert", "--chd", "CHD 変換 (&H)", "Convert to C&HD"},
                            {"verify", "-v", "検証 (&Y)", "Veri&fy"}};
constexpr int kImageVerbCount = sizeof kImageVerbs / sizeof kImageVerbs[0];
const Verb kTrackVerb = {"vzi_convert", "", "VZI 変換 (&V)", "Convert to &VZI"};

}  // namespace

const char* VerbCaption(const std::string& key, bool japanese) {
  for (const Verb& v : kImageVerbs)
    if (key == v.key) return japanese ? v.japanese : v.english;
  if (key == kTrackVerb.key) return japanese ? kTrackVerb.japanese : kTrackVerb.english;
  return nullptr;
}

namespace {

// An unreadable link gives the bare program name instead of an exception. The path ends up inside
// the stored commands, so a moved program has to register again to refresh them.
std::string ProgramPath() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("VZIUtil") : self.string();
}

// The five steps shared by the image type and the track extensions.
int Register(SettingsWindow* form, const std::string& ext, const char* newType, const char* description,
             const Verb* verbs, int count) {
  const reg::Store& store = form->Registry();
  std::string type;
  bool created = false;
  // An empty class name counts as none: adding verbs to it would address the classes root itself.
  if (!ReadClassDefault(store, ext, &type) || type.empty()) {
    if (!CreateClassKey(store, ext, newType)) {
      ReportRegistrationFailure(form, ext);
      return 0;
    }
    type = newType;
    created = true;
  }
  for (int i = 0; i < count; i++)
    if (!AddShellVerb(store, type, verbs[i].key, verbs[i].sw,
                      form->IsJapanese ? verbs[i].japanese : verbs[i].english))
      return 0;
  // Must follow the verbs: SetClassDefault and SetDefaultIcon only open the class key, which
  // AddShellVerb creates. An extension that already had a class keeps its description and icon.
  if (created) {
    SetClassDefault(store, type, description);
    SetDefaultIcon(store, type, 0);
  }
  ClearExplorerChoice(store, ext);
  return 1;
}

}  // namespace

std::string VerbCommand(const char* sw) {
  // For "-l" this gives "<program>" -l "%1"; the doubled percent sign survives formatting as the
  // single one of the placeholder. The quotes keep paths with spaces in one argument.
  return FormatText("\"%s\" %s \"%%1\"", ProgramPath().c_str(), sw);
}

std::string ProgramPathForVerbs() {
  return ProgramPath();
}

bool ReadClassDefault(const reg::Store& store, const std::string& key, std::string* value) {
  reg::Key k;
  if (!reg::OpenKey(store, reg::kClassesRoot, key, reg::kRead, &k)) return false;
  bool ok = reg::QueryDefault(store, k, value);
  reg::CloseKey(&k);
  return ok;
}

bool CreateClassKey(const reg::Store& store, const std::string& key, const std::string& value) {
  reg::Key k;
  bool existed;
  if (!reg::CreateKey(store, reg::kClassesRoot, key, reg::kFull, &k, &existed)) return false;
  bool ok = reg::SetDefault(store, k, value);
  reg::CloseKey(&k);
  return ok;
}

bool SetClassDefault(const reg::Store& store, const std::string& key, const std::string& value) {
  reg::Key k;
  if (!reg::OpenKey(store, reg::kClassesRoot, key, reg::kSetValue, &k)) return false;
  bool ok = reg::SetDefault(store, k, value);
  reg::CloseKey(&k);
  return ok;
}

bool AddShellVerb(const reg::Store& store, const std::string& progId, const std::string& verb, const char* sw,
                  const std::string& caption) {
  // Read access is enough as a fallback for the class key, since only a subkey is created below
  // it. The chain then stops at the first failure, leaving the keys made so far. Adding an
  // existing verb again rewrites its caption and command.
  reg::Key type, shell, key, command;
  bool existed;
  if (!reg::CreateKey(store, reg::kClassesRoot, progId, reg::kFull, &type, &existed) &&
      !reg::CreateKey(store, reg::kClassesRoot, progId, reg::kRead, &type, &existed))
    return false;
  bool ok = reg::CreateKey(store, type, "Shell", reg::kCreateSubKey, &shell, &existed) &&
            reg::CreateKey(store, shell, verb, reg::kFull, &key, &existed) &&
            reg::SetDefault(store, key, caption) &&
            reg::CreateKey(store, key, "command", reg::kFull, &command, &existed) &&
            reg::SetDefault(store, command, VerbCommand(sw));
  reg::CloseKey(&command);
  reg::CloseKey(&key);
  reg::CloseKey(&shell);
  reg::CloseKey(&type);
  return ok;
}

bool SetDefaultIcon(const reg::Store& store, const std::string& progId, int index) {
  reg::Key type, icon;
  bool existed;
  if (!reg::OpenKey(store, reg::kClassesRoot, progId, reg::kRead, &type)) return false;
  // An icon key that already exists is left as it is.
  if (!reg::CreateKey(store, type, "DefaultIcon", reg::kSetValue, &icon, &existed) || existed) return true;
  return reg::SetDefault(store, icon, FormatText("%s,%d", ProgramPath().c_str(), index));
}

bool DeleteKeyTree(const reg::Store& store, const reg::Key& parent, const std::string& name) {
  reg::Key k;
  if (!reg::OpenKey(store, parent, name, reg::kFull, &k)) return true;  // nothing to delete
  int count, longest;
  if (!reg::QueryInfo(store, k, &count, &longest)) return false;
  // Counts down because each deletion shifts the later indexes: with three subkeys the order is 2,
  // 1, 0, while counting up would skip some. The key itself goes last, once its subkeys are gone.
  for (int i = count - 1; i >= 0; i--) {
    std::string sub;
    if (!reg::EnumKey(store, k, i, &sub)) break;
    if (!DeleteKeyTree(store, k, sub)) return false;
  }
  reg::CloseKey(&k);
  return reg::DeleteKey(store, parent, name);
}

bool DeleteShellVerb(const reg::Store& store, const std::string& progId, const std::string& verb) {
  reg::Key type, shell;
  if (!reg::OpenKey(store, reg::kClassesRoot, progId, reg::kRead, &type)) return false;
  // Settles for less access step by step; the key serves only as the parent from which the verb's
  // tree is deleted. A verb that is already absent counts as deleted.
  if (!reg::OpenKey(store, type, "Shell", reg::kFull, &shell) &&
      !reg::OpenKey(store, type, "Shell", reg::kWrite, &shell) &&
      !reg::OpenKey(store, type, "Shell", reg::kRead, &shell))
    return false;
  return DeleteKeyTree(store, shell, verb);
}

void ClearExplorerChoice(const reg::Store& store, const std::string& extension) {
  reg::Key k;
  // The extension is appended as given and so needs its dot, as in ".VZI". Only the one value is
  // removed, and a key that cannot be opened is passed over.
  std::string path = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\" + extension;
  if (reg::OpenKey(store, reg::kCurrentUser, path, reg::kFull, &k)) reg::DeleteValue(store, k, "Application");
}

void ReportRegistrationFailure(SettingsWindow* form, const std::string& key) {
  ShowMessage(form->Messages(), CatalogueMessage(MessageId::RegistrationFailed, form->IsJapanese != 0, key));
}

int RegisterImageType(SettingsWindow* form) {
  return Register(form, ".VZI", kImageType, "Virtual CD-ROM Image File", kImageVerbs, kImageVerbCount);
}

int RegisterTrackType(SettingsWindow* form, const std::string& extension) {
  return Register(form, extension, kTrackType, "CD Track Image File", &kTrackVerb, 1);
}

int UnregisterImageType(SettingsWindow* form) {
  const reg::Store& store = form->Registry();
  std::string type;
  if (!ReadClassDefault(store, ".VZI", &type)) return 1;
  // The class goes before the extension: if deleting it fails, the extension still names it and a
  // later attempt finds it again.
  if (type == kImageType)
    return DeleteKeyTree(store, reg::kClassesRoot, type) && DeleteKeyTree(store, reg::kClassesRoot, ".VZI");
  for (const Verb& v : kImageVerbs)
    if (!DeleteShellVerb(store, type, v.key)) return 0;
  return 1;
}

int UnregisterTrackType(SettingsWindow* form, const std::string& extension) {
  const reg::Store& store = form->Registry();
  std::string type;
  if (!ReadClassDefault(store, extension, &type)) return 1;
  // Only the extension's key is deleted, because the class is shared by every track extension
  // registered this way.
  if (type == kTrackType) return DeleteKeyTree(store, reg::kClassesRoot, extension);
  return DeleteShellVerb(store, type, kTrackVerb.key);
}
