// The games of preservation databases' DAT files (Logiqx XML): each game a
// disc, each <rom> one of its files with size and SHA-1. Tracks are matched
// by those two figures; the sheet a game lists is no track and is left out.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct DatRom {
  std::string name;
  int64_t size = 0;
  std::string sha1;  // lower-case hex
};

struct DatGame {
  std::string name;
  std::vector<DatRom> tracks;  // the game's roms but its sheet
};

// What the catalogue says of an image's tracks.
struct DatMatch {
  const DatGame* game = nullptr;            // the game all tracks belong to, if one does
  std::vector<int> unmatchedTracks;         // 0-based: tracks no game of the files lists
};

class DatCatalogue {
 public:
  // Adds the games of a DAT file. False, with the reason and its line in
  // *error, when the file cannot be read or is no DAT; nothing is added then.
  bool Load(const std::string& path, std::string* error);
  bool Empty() const { return games_.empty(); }
  // `tracks`: each track's size and SHA-1, in disc order. A game matches when
  // its tracks are exactly these (same count, each by size and SHA-1).
  DatMatch Match(const std::vector<std::pair<int64_t, std::string>>& tracks) const;

 private:
  std::vector<DatGame> games_;
  // SHA-1 to (game, track) pairs, for looking up each track once.
  std::unordered_multimap<std::string, std::pair<size_t, size_t>> bySha1_;
};
