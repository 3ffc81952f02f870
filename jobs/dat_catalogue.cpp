// DAT files read with expat, element by element: a game's roms are held
// only until its end tag, and what is kept of them is fixed-size.
#include "dat_catalogue.h"

#include <expat.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "library_binding.h"

namespace {

// expat is opened on the first DAT file (see library_binding.h).
struct Expat {
  // decltype takes only the type from expat's header, so the program needs no link to the library;
  // the pointers stay null until LoadExpat binds them.
  decltype(&XML_ParserCreate) ParserCreate = nullptr;
  decltype(&XML_ParserFree) ParserFree = nullptr;
  decltype(&XML_SetUserData) SetUserData = nullptr;
  decltype(&XML_SetElementHandler) SetElementHandler = nullptr;
  decltype(&XML_Parse) Parse = nullptr;
  decltype(&XML_StopParser) StopParser = nullptr;
  decltype(&XML_GetCurrentLineNumber) GetCurrentLineNumber = nullptr;
  decltype(&XML_GetErrorCode) GetErrorCode = nullptr;
  decltype(&XML_ErrorString) ErrorString = nullptr;
};

const char kExpatLibrary[] = "libexpat.so.1";

// The static is set by the first call and kept, a failure included: a library that was not found
// is not looked for again. The library stays open because the bound pointers lead into it.
const Expat* LoadExpat() {
  static const Expat* loaded = []() -> const Expat* {
    void* library = dlopen(kExpatLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static Expat api;
    bool bound = Bind(library, "XML_ParserCreate", &api.ParserCreate) &&
                 Bind(library, "XML_ParserFree", &api.ParserFree) &&
                 Bind(library, "XML_SetUserData", &api.SetUserData) &&
                 Bind(library, "XML_SetElementHandler", &api.SetElementHandler) &&
                 Bind(library, "XML_Parse", &api.Parse) && Bind(library, "XML_StopParser", &api.StopParser) &&
                 Bind(library, "XML_GetCurrentLineNumber", &api.GetCurrentLineNumber) &&
                 Bind(library, "XML_GetErrorCode", &api.GetErrorCode) &&
                 Bind(library, "XML_ErrorString", &api.ErrorString);
    return bound ? &api : nullptr;
  }();
  return loaded;
}

bool IsSheet(const char* name) {
  size_t n = strlen(name);
  // The length test comes first, as the pointer would otherwise start before the name.
  return n >= 4 && strcasecmp(name + n - 4, ".cue") == 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length is checked before the loop reads pairs of digits; "a5" gives 10 << 4 | 5 = 165. A bad
// digit later on leaves the earlier bytes of *out written, so use it only on true.
bool ParseSha1(const char* hex, DatCatalogue::Sha1* out) {
  if (strlen(hex) != 40) return false;
  for (size_t i = 0; i < 20; i++) {
    int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    (*out)[i] = uint8_t(high << 4 | low);
  }
  return true;
}

bool ParseSize(const char* text, int64_t* out) {
  size_t n = strlen(text);
  // Digits alone are let through, so no sign or space reaches stoll, and at most 15 of them, which
  // cannot overflow 64 bits. Without this stoll could throw.
  if (n == 0 || n > 15 || strspn(text, "0123456789") != n) return false;
  *out = std::stoll(text);
  return true;
}

// expat passes names and values in turn, ended by a null name. A missing attribute reads as empty,
// which ParseSize and ParseSha1 both refuse.
const char* Attribute(const XML_Char** attributes, const char* name) {
  for (; attributes[0]; attributes += 2)
    if (strcmp(attributes[0], name) == 0) return attributes[1];
  return "";
}

// The parse of one file: games and roms gathered apart from the catalogue,
// which takes them only when the whole file is good.
struct DatReader {
  const Expat* xml = nullptr;
  XML_Parser parser = nullptr;
  int depth = 0;  // of the element being read; the <datafile> is 1
  bool inGame = false;
  std::string error;  // the first fault, with its line
  std::vector<DatCatalogue::Rom> roms;
  std::vector<DatCatalogue::Game> games;
  // Game names one after another, each ended by a zero byte; a game holds the offset of its own.
  std::string names;
  uint32_t gameRoms = 0;  // of the game being read

  // Keeps the first fault, since handlers may still be called after a stop. XML_FALSE makes the
  // stop final, so Parse returns an error and Load finds the text here.
  void Fail(const std::string& what) {
    if (error.empty()) error = "line " + std::to_string(xml->GetCurrentLineNumber(parser)) + ": " + what;
    xml->StopParser(parser, XML_FALSE);
  }

  void Start(const char* name, const XML_Char** attributes) {
    depth++;
    if (depth == 1 && strcmp(name, "datafile") != 0) return Fail("no <datafile> element");
    // Only direct children of the root open a game. Other elements just count in depth, which
    // keeps their contents from being taken for roms.
    if (depth == 2 && (strcmp(name, "game") == 0 || strcmp(name, "machine") == 0)) {
      inGame = true;
      gameRoms = 0;
      // The offsets are taken before the name and roms are added, so they point at the first of
      // each. The rom count stays 0 until the end tag.
      games.push_back({uint32_t(names.size()), uint32_t(roms.size()), 0});
      names += Attribute(attributes, "name");
      names += '\0';
    } else if (depth == 3 && inGame && strcmp(name, "rom") == 0) {
      Rom(attributes);
    }
  }

  void Rom(const XML_Char** attributes) {
    DatCatalogue::Rom rom{};
    if (!ParseSize(Attribute(attributes, "size"), &rom.size) ||
        !ParseSha1(Attribute(attributes, "sha1"), &rom.sha1))
      return Fail("a <rom> without a valid size and sha1");
    // Sheets are left out after their size and digest have been checked, so that romCount counts
    // tracks alone and Match can compare it with the disc's.
    if (IsSheet(Attribute(attributes, "name"))) return;
    rom.game = uint32_t(games.size() - 1);
    roms.push_back(rom);
    gameRoms++;
  }

  void End() {
    if (depth == 2 && inGame) {
      inGame = false;
      if (gameRoms == 0) {  // a game of nothing but a sheet is no disc
        // Cutting the names back to the game's offset removes exactly its name, the last one
        // added. It has no roms to remove.
        names.resize(games.back().name);
        games.pop_back();
      } else {
        games.back().romCount = gameRoms;
      }
    }
    depth--;
  }
};

}  // namespace

// Each file is parsed into a DatReader of its own and merged at the end, so a refused file leaves
// the catalogue unchanged.
bool DatCatalogue::Load(const std::string& path, std::string* error) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path.c_str(), "rb"), fclose);
  struct stat st {};
  if (!file || fstat(fileno(file.get()), &st) != 0) {
    *error = "cannot be read";
    return false;
  }
  // The limit covers the files loaded so far and this one together.
  if (bytesRead_ + st.st_size > kMostBytes) {
    *error = "the DAT files together exceed " + std::to_string(kMostBytes >> 20) + " MB";
    return false;
  }
  const Expat* xml = LoadExpat();
  if (!xml) {
    *error = std::string("cannot be read without ") + kExpatLibrary;
    return false;
  }
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(xml->ParserCreate("UTF-8"), xml->ParserFree);
  DatReader reader;
  reader.xml = xml;
  reader.parser = parser.get();
  xml->SetUserData(parser.get(), &reader);
  // Lambdas without captures convert to the plain function pointers expat takes; the reader comes
  // back through the user data set above.
  xml->SetElementHandler(
      parser.get(),
      [](void* r, const XML_Char* name, const XML_Char** attributes) {
        static_cast<DatReader*>(r)->Start(name, attributes);
      },
      [](void* r, const XML_Char*) { static_cast<DatReader*>(r)->End(); });
  std::vector<char> buffer(1 << 16);
  for (;;) {
    size_t n = fread(buffer.data(), 1, buffer.size(), file.get());
    if (ferror(file.get())) {
      *error = "cannot be read";
      return false;
    }
    // A short read marks the end. A file of exactly 131072 bytes fills the buffer twice, then a
    // read of 0 bytes makes the final call that lets expat report an unfinished document.
    bool last = n < buffer.size();
    if (xml->Parse(parser.get(), buffer.data(), int(n), last) != XML_STATUS_OK) {
      // An empty error means that expat itself found the fault; otherwise a handler stopped the
      // parse and its own text is kept.
      if (reader.error.empty())
        reader.error = "line " + std::to_string(xml->GetCurrentLineNumber(parser.get())) + ": " +
                       xml->ErrorString(xml->GetErrorCode(parser.get()));
      *error = reader.error;
      return false;
    }
    if (last) break;
  }
  // A DAT of no game matches nothing: every image would be named as
  // unmatched for a reason the user cannot see.
  if (reader.games.empty()) {
    *error = "no game with a track is listed";
    return false;
  }
  // Offsets and indices are stored in 32 bits, so the merged tables must stay within that range.
  if (names_.size() + reader.names.size() > UINT32_MAX || roms_.size() + reader.roms.size() > UINT32_MAX) {
    *error = "too many games";
    return false;
  }
  // Taken before anything is appended, these turn the file's own indices into catalogue ones: with
  // 900 roms already held, a firstRom of 5 becomes 905.
  const uint32_t firstGame = uint32_t(games_.size()), firstRom = uint32_t(roms_.size()),
                 firstName = uint32_t(names_.size());
  for (Game g : reader.games) games_.push_back({g.name + firstName, g.firstRom + firstRom, g.romCount});
  for (Rom r : reader.roms) {
    r.game += firstGame;
    roms_.push_back(r);
  }
  names_ += reader.names;
  // The index is rebuilt over the roms of all loaded files, ordered by digest, which the binary
  // search in Match relies on. Sorting positions leaves roms_ itself in place, as games refer to
  // runs of it.
  bySha1_.resize(roms_.size());
  for (uint32_t i = 0; i < bySha1_.size(); i++) bySha1_[i] = i;
  std::sort(bySha1_.begin(), bySha1_.end(),
            [&](uint32_t a, uint32_t b) { return roms_[a].sha1 < roms_[b].sha1; });
  bytesRead_ += st.st_size;
  return true;
}

// Pairs tracks and roms one to one by size and digest. If a disc has two identical tracks and the
// game lists one such rom, only the first track pairs. Taking the first free rom is enough,
// because roms that fit the same track are interchangeable.
size_t DatCatalogue::Pair(uint32_t g, const std::vector<std::pair<int64_t, Sha1>>& tracks,
                          std::vector<bool>* paired) const {
  const Game& game = games_[g];
  std::vector<bool> taken(game.romCount, false);
  size_t pairs = 0;
  paired->assign(tracks.size(), false);
  for (size_t i = 0; i < tracks.size(); i++)
    for (uint32_t k = 0; k < game.romCount; k++) {
      const Rom& rom = roms_[game.firstRom + k];
      if (taken[k] || rom.size != tracks[i].first || rom.sha1 != tracks[i].second) continue;
      taken[k] = true;
      (*paired)[i] = true;
      pairs++;
      break;
    }
  return pairs;
}

DatMatch DatCatalogue::Match(const std::vector<std::pair<int64_t, std::string>>& hexTracks) const {
  std::vector<std::pair<int64_t, Sha1>> tracks;
  for (const auto& [size, hex] : hexTracks) {
    // emplace_back takes sha1 by reference and copies it after ParseSha1 has filled it, whatever
    // order the arguments are evaluated in.
    Sha1 sha1{};
    // A size no rom has pairs with nothing.
    tracks.emplace_back(ParseSha1(hex.c_str(), &sha1) ? size : -1, sha1);
  }
  // The games that hold any of the tracks.
  std::vector<uint32_t> candidates;
  for (const auto& track : tracks) {
    // Finds the first rom with this digest; those sharing it follow directly. The size must agree
    // as well.
    auto it = std::lower_bound(bySha1_.begin(), bySha1_.end(), track.second,
                               [&](uint32_t rom, const Sha1& sha1) { return roms_[rom].sha1 < sha1; });
    for (; it != bySha1_.end() && roms_[*it].sha1 == track.second; ++it)
      if (roms_[*it].size == track.first) candidates.push_back(roms_[*it].game);
  }
  // A game found through several tracks is listed several times; sorting brings the copies
  // together so that each is tried once.
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

  DatMatch match;
  // bestPaired starts all false, so with no candidates every track is reported as unmatched.
  std::vector<bool> paired, bestPaired(tracks.size(), false);
  size_t bestPairs = 0;
  const char* bestName = nullptr;
  for (uint32_t g : candidates) {
    size_t pairs = Pair(g, tracks, &paired);
    const char* name = names_.c_str() + games_[g].name;
    // Both counts must agree: two tracks that both pair with a game of three roms are not the
    // complete game.
    bool complete = pairs == tracks.size() && games_[g].romCount == tracks.size();
    // The complete game first, then the one pairing the most, then by name.
    bool better = complete != match.matched ? complete
                  : pairs != bestPairs      ? pairs > bestPairs
                                            : !bestName || strcmp(name, bestName) < 0;
    if (!better) continue;
    match.matched = complete;
    bestPairs = pairs;
    bestName = name;
    bestPaired = paired;
  }
  if (match.matched) {
    match.game = bestName;
    return match;
  }
  // Without a complete game no name is given, only the zero-based indices of the tracks that the
  // closest game lacks.
  for (size_t i = 0; i < tracks.size(); i++)
    if (!bestPaired[i]) match.unmatchedTracks.push_back(int(i));
  return match;
}
