// TOC sheet reader: the disc description of a disc-at-once writer (a text of
// TRACK statements, each composed of file portions, silence and zero data,
// with START / PREGAP marking where index 1 begins). Lengths and positions are
// MM:SS:FF blocks, samples (1/44100 s, audio) or bytes (data); "#n" is a byte
// offset into the file. Raw audio files hold big-endian samples, ".wav" files
// little-endian ones behind their RIFF header.
//
// A track becomes one LayoutTrack when its stored sectors come from one
// stretch of one file: silence and zero data before START are the pregap,
// after the file portion they are the post-gap; anything else cannot be
// described by a layout and the sheet is refused.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "byte_io.h"
#include "disc_layout.h"
#include "file_lookup.h"
#include "path_utils.h"
#include "track_probes.h"

namespace {

constexpr int64_t kMaxSheetBytes = 1 << 20;  // a sheet of 99 tracks with CD-TEXT stays far below
constexpr int64_t kMaxSectors = 100LL * 60 * 75;  // 100 minutes: more than any CD holds

// ============================================================ words

struct Word {
  std::string text;
  bool quoted;
};

// Splits the sheet into words: quoted strings (with \" and \\ escapes),
// braces, and runs of other characters; "//" comments run to the line's end.
int SplitSheet(const std::string& s, std::vector<Word>* words) {
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (isspace((unsigned char)c)) {
      i++;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      while (i < s.size() && s[i] != '\n') i++;
    } else if (c == '{' || c == '}') {
      words->push_back({std::string(1, c), false});
      i++;
    } else if (c == '"') {
      std::string text;
      for (i++; i < s.size() && s[i] != '"'; i++) {
        if (s[i] == '\\' && i + 1 < s.size()) i++;
        text += s[i];
      }
      if (i >= s.size()) return 0;  // an unclosed string
      i++;
      words->push_back({text, true});
    } else {
      size_t from = i;
      while (i < s.size() && !isspace((unsigned char)s[i]) && s[i] != '{' && s[i] != '}' && s[i] != '"' &&
             !(s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/'))
        i++;
      words->push_back({s.substr(from, i - from), false});
    }
  }
  return 1;
}

// ============================================================ track modes

struct TocMode {
  const char* name;
  int kind;
  uint32_t blockBytes;  // without sub-channel data
};

const TocMode kModes[] = {
    {"AUDIO", kLayoutAudio, 2352},       {"MODE0", 0, 2336},
    {"MODE1", kLayoutMode1, 2048},       {"MODE1_RAW", kLayoutMode1, 2352},
    {"MODE2", kLayoutMode2, 2336},       {"MODE2_FORM1", kLayoutMode2, 2048},
    {"MODE2_FORM2", kLayoutMode2, 2324}, {"MODE2_FORM_MIX", kLayoutMode2, 2336},
    {"MODE2_RAW", kLayoutMode2, 2352},
};
constexpr uint32_t kSubChannelBytes = 96;

// ============================================================ parser state

struct Portion {
  bool stored;          // from a file (else silence or zero data)
  std::string file;     // the file found
  int64_t byteStart;    // first byte in the file
  int64_t sectors;
  int bigEndian;        // raw audio file
};

struct TocTrack {
  const TocMode* mode = nullptr;
  uint32_t blockBytes = 0;     // with sub-channel data
  std::vector<Portion> portions;
  int64_t startAt = -1;        // sectors from the track's first to index 1; -1: no START
};

struct TocParse {
  const char* sheetPath;
  const std::vector<Word>* words;
  size_t at = 0;
  std::vector<TocTrack> tracks;

  bool More() const { return at < words->size(); }
  const Word& Peek() const { return (*words)[at]; }
  bool PeekIs(const char* keyword) const { return More() && !Peek().quoted && Peek().text == keyword; }
};

bool AllDigits(const std::string& t) {
  if (t.empty() || t.size() > 15) return false;
  for (char c : t)
    if (!isdigit((unsigned char)c)) return false;
  return true;
}

// "MM:SS:FF" in blocks; -1 when the text is not of that form.
int64_t MsfBlocks(const std::string& t) {
  int m, s, f;
  char end;
  if (sscanf(t.c_str(), "%d:%d:%d%c", &m, &s, &f, &end) != 3) return -1;
  if (m < 0 || s < 0 || s > 59 || f < 0 || f > 74 || m > 99) return -1;
  return int64_t(m) * 4500 + int64_t(s) * 75 + f;
}

// A length or position: MSF blocks, or a plain number of samples (audio) or
// bytes (data). Result in bytes of the track's blocks, -1 when unreadable.
int64_t LengthBytes(const Word& w, const TocTrack& t) {
  if (w.quoted) return -1;
  int64_t blocks = MsfBlocks(w.text);
  if (blocks >= 0) return blocks * t.blockBytes;
  if (!AllDigits(w.text)) return -1;
  int64_t n = strtoll(w.text.c_str(), nullptr, 10);
  if (t.mode->kind == kLayoutAudio) return n / 588 * t.blockBytes + n % 588 * 4;
  return n;
}

// Skips a { ... } block, nested braces included.
int SkipBlock(TocParse* p) {
  if (!p->PeekIs("{")) return 0;
  int depth = 0;
  while (p->More()) {
    const Word& w = p->Peek();
    p->at++;
    if (!w.quoted && w.text == "{") depth++;
    if (!w.quoted && w.text == "}" && --depth == 0) return 1;
  }
  return 0;
}

// The file a sheet names: beside the sheet (also when written with another
// letter case or a Windows folder), or as written when absolute.
std::string FindSheetFile(const std::string& name, const char* sheetPath) {
  std::string found;
  if (!name.empty() && name[0] == '/') {
    if (IsRegularFile(name.c_str()) && FileExists(name.c_str())) found = name;
  } else {
    found = FindInFolder(FolderOf(sheetPath), name);
  }
  if (found.empty()) found = FindInFolder(FolderOf(sheetPath), FileNamePartAnySeparator(name.c_str()));
  if (found.empty() || found.size() >= size_t(kMaxPathBytes) || !IsRegularFile(found.c_str())) return "";
  return found;
}

// Where the samples or sectors of a file begin and how many bytes follow.
int MeasureFile(const std::string& path, bool wave, int64_t* first, int64_t* bytes) {
  if (!wave) {
    *first = 0;
    *bytes = FileSize(path.c_str());
    return 1;
  }
  WavInfo info{};
  if (!ProbeWavFile(path.c_str(), &info)) return 0;
  *first = ftello(info.file);
  *bytes = info.dataSize;
  CloseWavProbe(&info);
  return *first >= 0;
}

// FILE / AUDIOFILE "name" [#offset] start [length]; DATAFILE "name" [#offset] [length].
int FileStatement(TocParse* p, TocTrack* t, bool data) {
  if (!p->More() || !p->Peek().quoted) return 0;
  std::string name = p->Peek().text;
  p->at++;
  std::string path = FindSheetFile(name, p->sheetPath);
  if (path.empty()) return 0;
  bool wave = HasExtension(path.c_str(), ".wav");
  int64_t first, bytes;
  if (!MeasureFile(path, wave, &first, &bytes)) return 0;
  int64_t offset = 0, start = 0, length = 0;
  if (p->More() && !p->Peek().quoted && p->Peek().text[0] == '#') {
    const std::string digits = p->Peek().text.substr(1);
    if (!AllDigits(digits)) return 0;
    offset = strtoll(digits.c_str(), nullptr, 10);
    p->at++;
  }
  auto isLength = [&] { return p->More() && LengthBytes(p->Peek(), *t) >= 0; };
  if (!data) {
    if (!isLength()) return 0;
    start = LengthBytes(p->Peek(), *t);
    p->at++;
  }
  if (isLength()) {
    length = LengthBytes(p->Peek(), *t);
    p->at++;
  }
  int64_t from = offset + start;
  if (from > bytes) return 0;
  if (length == 0) length = bytes - from;  // to the end of the file
  if (length > bytes - from) return 0;
  int64_t sectors = length / t->blockBytes;
  if (sectors <= 0 || sectors > kMaxSectors) return 0;
  t->portions.push_back({true, path, first + from, sectors, !wave && t->mode->kind == kLayoutAudio});
  return 1;
}

// SILENCE length; ZERO [mode] [sub-channel mode] length.
int GapStatement(TocParse* p, TocTrack* t, bool zero) {
  if (zero) {
    for (int k = 0; k < 2 && p->More() && !p->Peek().quoted && isalpha((unsigned char)p->Peek().text[0]); k++)
      p->at++;
  }
  if (!p->More()) return 0;
  int64_t bytes = LengthBytes(p->Peek(), *t);
  p->at++;
  if (bytes < 0) return 0;
  int64_t sectors = (bytes + t->blockBytes - 1) / t->blockBytes;
  if (sectors > kMaxSectors) return 0;
  t->portions.push_back({false, "", 0, sectors, 0});
  return 1;
}

int64_t TrackSectors(const TocTrack& t) {
  int64_t n = 0;
  for (const Portion& q : t.portions) n += q.sectors;
  return n;
}

int TrackStatement(TocParse* p) {
  if (!p->More() || p->Peek().quoted || p->tracks.size() >= size_t(kMaxLayoutTracks)) return 0;
  TocTrack t;
  for (const TocMode& m : kModes)
    if (p->Peek().text == m.name) t.mode = &m;
  if (!t.mode || t.mode->kind == 0) return 0;
  p->at++;
  t.blockBytes = t.mode->blockBytes;
  if (p->PeekIs("RW") || p->PeekIs("RW_RAW")) {
    t.blockBytes += kSubChannelBytes;
    p->at++;
  }
  p->tracks.push_back(t);
  return 1;
}

int ParseWords(TocParse* p) {
  while (p->More()) {
    const Word& w = p->Peek();
    if (w.quoted) return 0;
    std::string key = w.text;
    p->at++;
    TocTrack* t = p->tracks.empty() ? nullptr : &p->tracks.back();
    if (key == "CD_DA" || key == "CD_ROM" || key == "CD_ROM_XA" || key == "CD_I" || key == "COPY" ||
        key == "PRE_EMPHASIS" || key == "TWO_CHANNEL_AUDIO" || key == "FOUR_CHANNEL_AUDIO") {
      continue;
    } else if (key == "NO") {
      if (!p->PeekIs("COPY") && !p->PeekIs("PRE_EMPHASIS")) return 0;
      p->at++;
    } else if (key == "CATALOG" || key == "ISRC") {
      if (!p->More() || !p->Peek().quoted) return 0;
      p->at++;
    } else if (key == "CD_TEXT") {
      if (!SkipBlock(p)) return 0;
    } else if (key == "TRACK") {
      if (!TrackStatement(p)) return 0;
    } else if (!t) {
      return 0;  // track statements before the first TRACK
    } else if (key == "FILE" || key == "AUDIOFILE" || key == "DATAFILE") {
      if (!FileStatement(p, t, key == "DATAFILE")) return 0;
    } else if (key == "SILENCE" || key == "ZERO") {
      if (!GapStatement(p, t, key == "ZERO")) return 0;
    } else if (key == "PREGAP") {
      if (t->startAt >= 0 || !t->portions.empty() || !GapStatement(p, t, false)) return 0;
      t->startAt = TrackSectors(*t);
    } else if (key == "START") {
      if (t->startAt >= 0) return 0;
      t->startAt = TrackSectors(*t);
      if (p->More() && MsfBlocks(p->Peek().text) >= 0 && !p->Peek().quoted) {
        t->startAt = MsfBlocks(p->Peek().text);
        p->at++;
      }
    } else if (key == "INDEX") {
      if (!p->More() || MsfBlocks(p->Peek().text) < 0) return 0;
      p->at++;
    } else {
      return 0;  // FIFO, and anything unknown
    }
  }
  return 1;
}

// ============================================================ layout

// Portions of one file that follow each other byte for byte are one stretch.
void JoinPortions(TocTrack* t) {
  std::vector<Portion> joined;
  for (const Portion& q : t->portions) {
    if (!joined.empty() && joined.back().stored && q.stored && joined.back().file == q.file &&
        joined.back().byteStart + joined.back().sectors * t->blockBytes == q.byteStart)
      joined.back().sectors += q.sectors;
    else
      joined.push_back(q);
  }
  t->portions = joined;
}

int FillLayout(TocParse* p, DiscLayout* layout) {
  int64_t begin = 0;  // disc sector of the current track's first sector
  for (size_t i = 0; i < p->tracks.size(); i++) {
    TocTrack& t = p->tracks[i];
    JoinPortions(&t);
    const Portion* stored = nullptr;
    int64_t before = 0;  // sectors in front of the stored stretch
    for (const Portion& q : t.portions) {
      if (q.stored) {
        if (stored) return 0;  // two stretches cannot be one layout track
        stored = &q;
      } else if (!stored) {
        before += q.sectors;
      }
    }
    if (!stored) return 0;
    int64_t startAt = t.startAt < 0 ? 0 : t.startAt;
    // Index 1 must lie in the stored stretch: silence inside the track proper is not kept.
    if (startAt < before || startAt - before >= stored->sectors) return 0;
    int64_t skip = startAt - before;
    LayoutTrack* L = &layout->tracks[layout->trackCount];
    L->number = layout->trackCount++;
    memcpy(L->filePath, stored->file.c_str(), stored->file.size() + 1);
    L->kind = t.mode->kind;
    L->sectorSize = t.blockBytes;
    L->fileOffset = uint64_t(stored->byteStart + skip * t.blockBytes);
    L->start = int(begin + startAt);
    L->length = int(stored->sectors - skip);
    L->bigEndianSamples = stored->bigEndian;
    begin += TrackSectors(t);
    if (begin > kMaxSectors) return 0;
  }
  return 1;
}

}  // namespace

int ReadTocSheet(const char* path, DiscLayout* layout) {
  ResetLayout(layout, path);
  if (!IsRegularFile(path)) return 0;
  int64_t size = FileSize(path);
  if (size <= 0 || size > kMaxSheetBytes) return 0;
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  std::string text(size_t(size), '\0');
  size_t got = fread(text.data(), 1, text.size(), f);
  fclose(f);
  text.resize(got);
  if (text.find('\0') != std::string::npos) return 0;  // not a text
  std::vector<Word> words;
  if (!SplitSheet(text, &words)) return 0;
  TocParse p;
  p.sheetPath = path;
  p.words = &words;
  if (!ParseWords(&p) || p.tracks.empty()) return 0;
  return FillLayout(&p, layout);
}
