// Playlists of multi-disc games (see playlists.h).
#include "playlists.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>

#include "byte_io.h"
#include "output_file.h"
#include "path_utils.h"

// Groups the output paths of a run into .m3u playlists, one for each game with two or more discs
// in the same folder. PlaylistsOf has DiscNumberOf split each name into a disc number and the rest
// of the name, and that rest, with the folder, is the key that brings discs together.
// WritePlaylist then stores one list, first comparing it with the file already at that path.
int DiscNumberOf(const std::string& name, std::string* game) {
  // Searched from the end, so the last mark decides, and a malformed one gives 0 without trying an
  // earlier one. "Quest (Disc 2) (Europe)" gives 2 and the game "Quest (Europe)"; in "(Disc 1 of
  // 2)" the text after the digits is dropped.
  for (size_t open = name.size(); open-- > 0;) {
    if (name[open] != '(' || strncasecmp(name.c_str() + open, "(disc ", 6) != 0) continue;
    size_t i = open + 6, digits = i;
    while (i < name.size() && isdigit(static_cast<unsigned char>(name[i]))) i++;
    const size_t close = name.find(')', i);
    // std::stoi throws on no digits or on a number too large for int; one to three digits rule out
    // both.
    if (i == digits || i - digits > 3 || close == std::string::npos) return 0;
    const int number = std::stoi(name.substr(digits, i - digits));
    if (number < 1) return 0;
    std::string before = name.substr(0, open);
    while (!before.empty() && before.back() == ' ') before.pop_back();
    *game = before + name.substr(close + 1);
    return number;
  }
  return 0;
}

std::string Playlist::Text() const {
  std::string text;
  for (const std::string& d : discs) text += d + "\n";
  return text;
}

std::vector<Playlist> PlaylistsOf(const std::vector<std::string>& outputs) {
  std::map<std::string, std::vector<std::pair<int, std::string>>> games;  // playlist path -> discs
  for (const std::string& out : outputs) {
    std::string game;
    const int number = DiscNumberOf(BaseName(out.c_str()), &game);
    if (number == 0 || game.empty()) continue;
    games[FolderOf(out.c_str()) + game + ".m3u"].push_back({number, FileNamePart(out.c_str())});
  }
  std::vector<Playlist> playlists;
  for (auto& [path, discs] : games) {
    if (discs.size() < 2) continue;
    // Compared as numbers, so disc 10 follows disc 2; equal numbers fall back to the file name.
    std::sort(discs.begin(), discs.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : CompareNames(a.second, b.second) < 0;
    });
    Playlist p{path, {}};
    for (const auto& d : discs) p.discs.push_back(d.second);
    playlists.push_back(p);
  }
  return playlists;
}

namespace {

// A playlist's text; "" when it is not there or larger than a playlist of
// 999 discs would be.
std::string PlaylistText(const std::string& path) {
  const int64_t size = FileSize(path.c_str());
  if (size <= 0 || size > (1 << 20)) return "";
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "";
  std::string text(size_t(size), '\0');
  const bool read = fread(text.data(), 1, text.size(), f) == text.size();
  fclose(f);
  return read ? text : "";
}

// An earlier run's playlist of the game names only discs of it; another
// one is the user's.
bool OnlyDiscsOf(const std::string& text, const std::string& path) {
  const std::string game = BaseName(path.c_str());
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string other;
    // A single line without a disc mark, such as "#EXTM3U", or with another game's name is enough
    // to refuse the whole file.
    if (DiscNumberOf(BaseName(text.substr(at, end - at).c_str()), &other) == 0 || other != game) return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

bool WritePlaylist(const Playlist& playlist) {
  const std::string text = playlist.Text();
  const bool exists = PathExists(playlist.path.c_str());
  const std::string old = exists ? PlaylistText(playlist.path) : "";
  if (exists && old == text) return true;
  if (exists && !OnlyDiscsOf(old, playlist.path)) {
    // Set by hand, as no system call failed here: errno tells the caller why nothing was written.
    errno = EEXIST;
    return false;
  }
  OutputFile out;
  if (!out.Create(playlist.path)) return false;
  if (fwrite(text.data(), 1, text.size(), out.file()) != text.size()) return false;
  return out.Commit(true) == 1;
}
