#include "dat_catalogue.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <pugixml.hpp>

namespace {

// The line of a byte offset in the file, counted from 1.
int LineAt(const std::string& path, ptrdiff_t offset) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return 0;
  int line = 1;
  for (ptrdiff_t i = 0; i < offset; i++) {
    int c = fgetc(f);
    if (c == EOF) break;
    if (c == '\n') line++;
  }
  fclose(f);
  return line;
}

bool IsHex(const std::string& text, size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [](unsigned char c) { return isxdigit(c); });
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsSheet(const std::string& name) {
  return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".cue") == 0;
}

// A rom's size and SHA-1; false when either is missing or malformed.
bool ReadRom(const pugi::xml_node& rom, DatRom* out) {
  out->name = rom.attribute("name").value();
  std::string size = rom.attribute("size").value(), sha1 = Lower(rom.attribute("sha1").value());
  if (size.empty() || size.size() > 15 || !std::all_of(size.begin(), size.end(), ::isdigit) || !IsHex(sha1, 40))
    return false;
  out->size = std::stoll(size);
  out->sha1 = sha1;
  return true;
}

}  // namespace

bool DatCatalogue::Load(const std::string& path, std::string* error) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_file(path.c_str());
  if (parsed.status == pugi::status_file_not_found || parsed.status == pugi::status_io_error) {
    *error = "cannot be read";
    return false;
  }
  if (!parsed) {
    *error = "line " + std::to_string(LineAt(path, parsed.offset)) + ": " + parsed.description();
    return false;
  }
  pugi::xml_node root = doc.child("datafile");
  if (!root) {
    *error = "line 1: no <datafile> element";
    return false;
  }
  std::vector<DatGame> games;
  for (pugi::xml_node game : root.children()) {
    if (strcmp(game.name(), "game") != 0 && strcmp(game.name(), "machine") != 0) continue;
    DatGame g{game.attribute("name").value(), {}};
    for (pugi::xml_node rom : game.children("rom")) {
      DatRom r;
      if (!ReadRom(rom, &r)) {
        *error = "line " + std::to_string(LineAt(path, rom.offset_debug())) + ": a <rom> without a valid size and sha1";
        return false;
      }
      if (!IsSheet(r.name)) g.tracks.push_back(r);
    }
    if (!g.tracks.empty()) games.push_back(std::move(g));
  }
  for (DatGame& g : games) {
    for (size_t k = 0; k < g.tracks.size(); k++) bySha1_.emplace(g.tracks[k].sha1, std::make_pair(games_.size(), k));
    games_.push_back(std::move(g));
  }
  return true;
}

DatMatch DatCatalogue::Match(const std::vector<std::pair<int64_t, std::string>>& tracks) const {
  DatMatch match;
  // Games holding each track, counted: a game that holds every one (by
  // position or not) and no other track is the disc.
  std::unordered_map<size_t, size_t> holds;
  for (size_t i = 0; i < tracks.size(); i++) {
    auto [first, last] = bySha1_.equal_range(tracks[i].second);
    bool any = false;
    std::vector<size_t> seen;
    for (auto it = first; it != last; ++it) {
      const auto& [game, k] = it->second;
      if (games_[game].tracks[k].size != tracks[i].first) continue;
      any = true;
      if (std::find(seen.begin(), seen.end(), game) == seen.end()) {
        seen.push_back(game);
        holds[game]++;
      }
    }
    if (!any) match.unmatchedTracks.push_back(int(i));
  }
  for (const auto& [game, count] : holds)
    if (count == tracks.size() && games_[game].tracks.size() == tracks.size()) {
      if (!match.game || games_[game].name < match.game->name) match.game = &games_[game];
    }
  return match;
}
