#include "shell_registration.h"

#include <filesystem>

#include "message_box.h"
#include "message_catalogue.h"
#include "settings_window.h"

namespace {

const char* kImageType = "KIVO.VirtualCD.Image.File";
const char* kTrackType = "KIVO.CD.Track.Image.File";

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

std::string ProgramPath() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("VZIUtil") : self.string();
}

// The five steps shared by the image type and the track extensions.
int Register(SettingsWindow* form, const std::string& ext, const char* newType, const char* description,
             const Verb* verbs, int count) {
  std::string type;
  bool created = false;
  if (!ReadClassDefault(ext, &type) || type.empty()) {
    if (!CreateClassKey(ext, newType)) {
      ReportRegistrationFailure(form, ext);
      return 0;
    }
    type = newType;
    created = true;
  }
  for (int i = 0; i < count; i++)
    if (!AddShellVerb(type, verbs[i].key, verbs[i].sw,
                      form->IsJapanese ? verbs[i].japanese : verbs[i].english))
      return 0;
  if (created) {
    SetClassDefault(type, description);
    SetDefaultIcon(type, 0);
  }
  ClearExplorerChoice(ext);
  return 1;
}

}  // namespace

std::string VerbCommand(const char* sw) {
  return FormatText("\"%s\" %s \"%%1\"", ProgramPath().c_str(), sw);
}

std::string ProgramPathForVerbs() {
  return ProgramPath();
}

bool ReadClassDefault(const std::string& key, std::string* value) {
  reg::Key k;
  if (!reg::OpenKey(reg::kClassesRoot, key, reg::kRead, &k)) return false;
  bool ok = reg::QueryDefault(k, value);
  reg::CloseKey(&k);
  return ok;
}

bool CreateClassKey(const std::string& key, const std::string& value) {
  reg::Key k;
  bool existed;
  if (!reg::CreateKey(reg::kClassesRoot, key, reg::kFull, &k, &existed)) return false;
  bool ok = reg::SetDefault(k, value);
  reg::CloseKey(&k);
  return ok;
}

bool SetClassDefault(const std::string& key, const std::string& value) {
  reg::Key k;
  if (!reg::OpenKey(reg::kClassesRoot, key, reg::kSetValue, &k)) return false;
  bool ok = reg::SetDefault(k, value);
  reg::CloseKey(&k);
  return ok;
}

bool AddShellVerb(const std::string& progId, const std::string& verb, const char* sw,
                  const std::string& caption) {
  reg::Key type, shell, key, command;
  bool existed;
  if (!reg::CreateKey(reg::kClassesRoot, progId, reg::kFull, &type, &existed) &&
      !reg::CreateKey(reg::kClassesRoot, progId, reg::kRead, &type, &existed))
    return false;
  bool ok = reg::CreateKey(type, "Shell", reg::kCreateSubKey, &shell, &existed) &&
            reg::CreateKey(shell, verb, reg::kFull, &key, &existed) && reg::SetDefault(key, caption) &&
            reg::CreateKey(key, "command", reg::kFull, &command, &existed) &&
            reg::SetDefault(command, VerbCommand(sw));
  reg::CloseKey(&command);
  reg::CloseKey(&key);
  reg::CloseKey(&shell);
  reg::CloseKey(&type);
  return ok;
}

bool SetDefaultIcon(const std::string& progId, int index) {
  reg::Key type, icon;
  bool existed;
  if (!reg::OpenKey(reg::kClassesRoot, progId, reg::kRead, &type)) return false;
  if (!reg::CreateKey(type, "DefaultIcon", reg::kSetValue, &icon, &existed) || existed) return true;
  return reg::SetDefault(icon, FormatText("%s,%d", ProgramPath().c_str(), index));
}

bool DeleteKeyTree(const reg::Key& parent, const std::string& name) {
  reg::Key k;
  if (!reg::OpenKey(parent, name, reg::kFull, &k)) return true;  // nothing to delete
  int count, longest;
  if (!reg::QueryInfo(k, &count, &longest)) return false;
  for (int i = count - 1; i >= 0; i--) {
    std::string sub;
    if (!reg::EnumKey(k, i, &sub)) break;
    if (!DeleteKeyTree(k, sub)) return false;
  }
  reg::CloseKey(&k);
  return reg::DeleteKey(parent, name);
}

bool DeleteShellVerb(const std::string& progId, const std::string& verb) {
  reg::Key type, shell;
  if (!reg::OpenKey(reg::kClassesRoot, progId, reg::kRead, &type)) return false;
  if (!reg::OpenKey(type, "Shell", reg::kFull, &shell) && !reg::OpenKey(type, "Shell", reg::kWrite, &shell) &&
      !reg::OpenKey(type, "Shell", reg::kRead, &shell))
    return false;
  return DeleteKeyTree(shell, verb);
}

void ClearExplorerChoice(const std::string& extension) {
  reg::Key k;
  std::string path = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\" + extension;
  if (reg::OpenKey(reg::kCurrentUser, path, reg::kFull, &k)) reg::DeleteValue(k, "Application");
}

void ReportRegistrationFailure(SettingsWindow* form, const std::string& key) {
  ShowMessage(CatalogueMessage(MessageId::RegistrationFailed, form->IsJapanese != 0, key));
}

int RegisterImageType(SettingsWindow* form) {
  return Register(form, ".VZI", kImageType, "Virtual CD-ROM Image File", kImageVerbs, kImageVerbCount);
}

int RegisterTrackType(SettingsWindow* form, const std::string& extension) {
  return Register(form, extension, kTrackType, "CD Track Image File", &kTrackVerb, 1);
}

int UnregisterImageType(SettingsWindow*) {
  std::string type;
  if (!ReadClassDefault(".VZI", &type)) return 1;
  if (type == kImageType)
    return DeleteKeyTree(reg::kClassesRoot, type) && DeleteKeyTree(reg::kClassesRoot, ".VZI");
  for (const Verb& v : kImageVerbs)
    if (!DeleteShellVerb(type, v.key)) return 0;
  return 1;
}

int UnregisterTrackType(SettingsWindow*, const std::string& extension) {
  std::string type;
  if (!ReadClassDefault(extension, &type)) return 1;
  if (type == kTrackType) return DeleteKeyTree(reg::kClassesRoot, extension);
  return DeleteShellVerb(type, kTrackVerb.key);
}
