// The games of preservation databases' DAT files (Logiqx XML): each game a
// disc, each <rom> one of its files with size and SHA-1. Tracks are matched
// by those two figures, one track to one rom; the sheet a game lists is no
// track and is left out. A DAT file is read as a stream and only what
// matching needs is kept (a rom: its size, SHA-1 and game), so a large DAT
// costs a fraction of its own size.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What the catalogue says of an image's tracks.
struct DatMatch {
  bool matched = false;              // every track is one of `game`'s, and it has no others
  std::string game;                  // the matching game's name
  std::vector<int> unmatchedTracks;  // 0-based: tracks without a partner in the closest game
};

class DatCatalogue {
 public:
  // DAT files larger than this (all read so far together) are refused:
  // no real one comes near it, and each byte read may cost memory.
  static constexpr int64_t kMostBytes = int64_t(1) << 30;

  // Adds the games of a DAT file. False, with the reason (and its line) in
  // *error, when the file cannot be read, is no DAT or is too large;
  // nothing is added then.
  bool Load(const std::string& path, std::string* error);
  bool Empty() const { return games_.empty(); }
  // `tracks`: each track's size and SHA-1 (hex), in disc order. A game
  // matches when its tracks pair with these one to one by size and SHA-1,
  // none left over on either side. Otherwise the tracks that find no
  // partner in the closest game (the one pairing the most) are named; all
  // of them when no game holds any.
  DatMatch Match(const std::vector<std::pair<int64_t, std::string>>& tracks) const;

  // What is kept of a DAT file.
  using Sha1 = std::array<uint8_t, 20>;
  struct Rom {
    Sha1 sha1;
    uint32_t game;  // index into games_
    int64_t size;   // bytes
  };
  struct Game {
    uint32_t name;      // offset of its NUL-terminated name in names_
    uint32_t firstRom;  // its tracks are roms_[firstRom, firstRom + romCount)
    uint32_t romCount;
  };

 private:
  // How many of `tracks` pair with the roms of game g; paired[i] tells which.
  size_t Pair(uint32_t g, const std::vector<std::pair<int64_t, Sha1>>& tracks,
              std::vector<bool>* paired) const;

  std::vector<Rom> roms_;
  std::vector<Game> games_;
  std::string names_;
  std::vector<uint32_t> bySha1_;  // indices into roms_, sorted by SHA-1
  int64_t bytesRead_ = 0;         // of the DAT files loaded
};
