/*
 * Turns the verbs registered in the class store into freedesktop files in the user's data folder.
 * The store is first read into a map from verb to extensions, then each extension gets a MIME
 * type, the system's or one declared here, and last the entries are written from both maps. The
 * desktop's database tools run at the end, since they read the files just written. Each export
 * starts from the store alone, so entries of verbs that no longer serve anything are removed.
 */
#include "desktop_integration.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "registry.h"
#include "shell_registration.h"

namespace fs = std::filesystem;

namespace {

// The key names the verb both in the store, under a type's Shell, and in the entry's file name.
// The switch goes before the file on the command line; an empty one means the file is passed
// alone.
struct VerbSpec {
  const char* key;
  const char* sw;
};
const VerbSpec kVerbs[] = {{"iso_convert", ""},   {"showinfo", "-l"},       {"edit_track", "-e"},
                           {"cue_convert", "-c"}, {"chd_convert", "--chd"}, {"verify", "-v"},
                           {"vzi_convert", ""}};
const char* kPackage = "vziutil.xml";

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char above 127 can be.
  for (char& c : s) c = char(tolower((unsigned char)c));
  return s;
}

// The type the system already gives files of an extension (its glob list).
std::string SystemType(const std::string& ext) {
  for (const char* globs : {"/usr/share/mime/globs2", "/usr/local/share/mime/globs2"}) {
    std::ifstream in(globs);
    std::string line;
    // The first match wins, in file order. For "50:application/x-cd-image:*.iso", a is 2 and b the
    // second colon, so the text between them is returned.
    while (std::getline(in, line)) {
      // weight:type:glob[:flags]
      size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
      if (b == std::string::npos) continue;
      // Without a third colon find gives npos, the count becomes huge and substr stops at the
      // line's end.
      std::string glob = line.substr(b + 1, line.find(':', b + 1) - b - 1);
      if (strcasecmp(glob.c_str(), ("*" + ext).c_str()) == 0) return line.substr(a + 1, b - a - 1);
    }
  }
  return "";
}

// A menu caption without its access key: "ISO/XA 変換 (&I)" without the
// bracketed key, "Convert to &ISO/XA" without the ampersand.
std::string CaptionOf(const std::string& caption) {
  std::string out = caption;
  size_t key = out.find(" (&");
  // The bracketed key is five bytes, " (&I)", and is cut only at the very end: in "Verify (&V)" it
  // starts at 6 and the size is 11.
  if (key != std::string::npos && out.size() == key + 5 && out.back() == ')') out.erase(key);
  out.erase(std::remove(out.begin(), out.end(), '&'), out.end());
  return out;
}

// False means either that the tool is missing or that it failed; its output is discarded.
bool RunIfPresent(const std::string& tool, const std::string& args) {
  if (system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) return false;
  return system((tool + " " + args + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

std::string DesktopDataFolder() {
  const char* xdg = getenv("XDG_DATA_HOME");
  // An empty variable counts as unset.
  if (xdg && *xdg) return xdg;
  const char* home = getenv("HOME");
  return std::string(home ? home : ".") + "/.local/share";
}

void ExportDesktopIntegration(const std::string& programPath) {
  // Which extensions each of our verbs serves, by what the store holds.
  std::map<std::string, std::set<std::string>> served;  // verb -> extensions
  reg::Key root = reg::kClassesRoot;
  int count = 0, longest = 0;
  reg::QueryInfo(root, &count, &longest);
  for (int i = 0; i < count; i++) {
    std::string ext, type;
    // Only keys that start with a dot are extensions, and their default value names the type whose
    // verbs are looked up next.
    if (!reg::EnumKey(root, i, &ext) || ext.empty() || ext[0] != '.' || !ReadClassDefault(ext, &type))
      continue;
    for (const VerbSpec& v : kVerbs) {
      std::string caption;
      // A verb counts as registered when its default value can be read. Extensions are lowered so
      // that two spellings make one entry in the set.
      if (ReadClassDefault(type + "\\Shell\\" + v.key, &caption)) served[v.key].insert(Lower(ext));
    }
  }
  std::string data = DesktopDataFolder();
  fs::path mimePackage = fs::path(data) / "mime" / "packages" / kPackage;
  std::error_code ec;
  std::map<std::string, std::string> typeOf;  // extension -> MIME type
  std::vector<std::pair<std::string, std::string>> declared;
  for (const auto& [verb, exts] : served)
    for (const std::string& ext : exts) {
      // An extension served by several verbs is resolved and declared only once.
      if (typeOf.count(ext)) continue;
      std::string type = SystemType(ext);
      // A type with our own prefix counts as unknown to the system, so it is declared again and
      // not lost when the package is rewritten.
      if (type.empty() || type.rfind("application/x-vziutil-", 0) == 0) {
        // The dot is dropped: ".vzi" becomes application/x-vziutil-vzi.
        type = "application/x-vziutil-" + ext.substr(1);
        declared.push_back({type, ext});
      }
      typeOf[ext] = type;
    }
  // The MIME package: only types the system does not have.
  if (declared.empty()) {
    // The error code form does not throw, and a package that was never written is no error.
    fs::remove(mimePackage, ec);
  } else {
    fs::create_directories(mimePackage.parent_path(), ec);
    std::ofstream out(mimePackage);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const auto& [type, ext] : declared) {
      const bool image = ext == ".vzi";
      // Both languages, as the menu entries: the file manager picks by locale.
      out << "  <mime-type type=\"" << type << "\">\n    <comment>"
          << (image ? "Virtual CD-ROM Image File" : "CD Track Image File")
          << "</comment>\n    <comment xml:lang=\"ja\">"
          << (image ? "仮想 CD-ROM イメージファイル" : "CD トラックイメージファイル")
          << "</comment>\n    <glob pattern=\"*" << ext << "\"/>\n  </mime-type>\n";
    }
    out << "</mime-info>\n";
  }
  // One entry per verb that serves anything.
  fs::create_directories(fs::path(data) / "applications", ec);
  for (const VerbSpec& v : kVerbs) {
    fs::path entry = fs::path(data) / "applications" / (std::string("vziutil-") + v.key + ".desktop");
    auto it = served.find(v.key);
    if (it == served.end()) {
      fs::remove(entry, ec);
      continue;
    }
    // Closed at the end of each turn, so the entry is complete on disk before the tools below read
    // it.
    std::ofstream out(entry);
    // Both languages, whichever the registering session spoke: the file
    // manager picks by the user's locale.
    out << "[Desktop Entry]\nType=Application\nName=" << CaptionOf(VerbCaption(v.key, false))
        << "\nName[ja]=" << CaptionOf(VerbCaption(v.key, true)) << "\nExec=\"" << programPath << "\" "
        << (*v.sw ? std::string(v.sw) + " " : "") << "%f\nNoDisplay=true\nTerminal=false\nMimeType=";
    // Every extension in the served map got a type in the loop above, so this lookup adds no empty
    // one.
    for (const std::string& ext : it->second) out << typeOf[ext] << ";";
    out << "\n";
  }
  RunIfPresent("update-mime-database", "'" + (fs::path(data) / "mime").string() + "'");
  RunIfPresent("update-desktop-database", "'" + (fs::path(data) / "applications").string() + "'");
}
