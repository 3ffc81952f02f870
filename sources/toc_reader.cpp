// TOC sheet reader: the disc description of a disc-at-once writer (a text of
// TRACK statements, each composed of file portions, silence and zero data,
// with START / PREGAP marking where index 1 begins). Lengths and positions are
// MM:SS:FF blocks, samples (1/44100 s, audio) or bytes (data); "#n" is a byte
// offset into the file. Raw audio files hold big-endian samples, ".wav" files
// little-endian ones behind their RIFF header.
//
// Everything before START (or PREGAP) is the track's pregap, which may come
// from files of its own; everything from index 1 on is the track's data,
// stretch by stretch from one file or several (an audio track's silence
// between them included), followed by any silence or zero data (the
// post-gap). A pregap stored in a file is judged and kept as a CUE sheet's
// (PlaceStoredGap).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "byte_io.h"
#include "disc_layout.h"
#include "file_lookup.h"
#include "path_utils.h"
#include "sheet_files.h"

namespace {

constexpr int64_t kMaxSheetBytes = 1 << 20;       // a sheet of 99 tracks with CD-TEXT stays far below
constexpr int64_t kMaxSectors = 100LL * 60 * 75;  // 100 minutes: more than any CD holds

// ============================================================ words

struct Word {
  std::string text;
  bool quoted;
  int line;  // 1-based, for a refusal
};

// Splits the sheet into words: quoted strings (with \" and \\ escapes),
// braces, and runs of other characters; "//" comments run to the line's end.
int SplitSheet(const std::string& s, std::vector<Word>* words) {
  size_t i = 0;
  int line = 1;
  while (i < s.size()) {
    char c = s[i];
    if (isspace((unsigned char)c)) {
      if (c == '\n') line++;
      i++;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      while (i < s.size() && s[i] != '\n') i++;
    } else if (c == '{' || c == '}') {
      words->push_back({std::string(1, c), false, line});
      i++;
    } else if (c == '"') {
      std::string text;
      int from = line;
      for (i++; i < s.size() && s[i] != '"'; i++) {
        if (s[i] == '\\' && i + 1 < s.size()) i++;
        if (s[i] == '\n') line++;
        text += s[i];
      }
      if (i >= s.size()) return 0;  // an unclosed string
      i++;
      words->push_back({text, true, from});
    } else {
      size_t from = i;
      while (i < s.size() && !isspace((unsigned char)s[i]) && s[i] != '{' && s[i] != '}' && s[i] != '"' &&
             !(s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/'))
        i++;
      words->push_back({s.substr(from, i - from), false, line});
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
  bool stored;        // from a file (else silence or zero data)
  std::string file;   // the file found
  int64_t byteStart;  // first byte in the file
  int64_t sectors;
  int bigEndian;  // raw audio file
  bool zero;      // a ZERO statement: data sectors the image makes anew
  int line;       // its statement's line
};

struct TocTrack {
  int line = 0;  // its TRACK statement's line
  const TocMode* mode = nullptr;
  uint32_t blockBytes = 0;  // with sub-channel data
  std::vector<Portion> portions;
  int64_t startAt = -1;  // sectors from the track's first to index 1; -1: no START
};

struct TocParse {
  DiscLayout* layout;
  int flags;
  const char* sheetPath;
  const std::vector<Word>* words;
  size_t at = 0;
  std::vector<TocTrack> tracks;

  bool More() const { return at < words->size(); }
  const Word& Peek() const { return (*words)[at]; }
  bool PeekIs(const char* keyword) const { return More() && !Peek().quoted && Peek().text == keyword; }
  int Line() const { return words->empty() ? 0 : (*words)[at < words->size() ? at : words->size() - 1].line; }
  int Refuse(int reason, const std::string& name, int line = -1) {
    return RefuseSheet(layout, line < 0 ? Line() : line, reason, name, int(tracks.size()));
  }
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

// Where the samples or sectors of a file begin and how many bytes follow.
int MeasureFile(const std::string& path, bool wave, int64_t* first, int64_t* bytes) {
  if (!wave) {
    *first = 0;
    *bytes = FileSize(path.c_str());
    return 1;
  }
  SheetFileData data;
  int reason;
  if (!ProbeSheetWav(path, &data, &reason)) return 0;
  *first = data.dataOffset;
  *bytes = data.dataBytes;
  return 1;
}

// FILE / AUDIOFILE "name" [#offset] start [length]; DATAFILE "name" [#offset] [length].
int FileStatement(TocParse* p, TocTrack* t, bool data) {
  if (!p->More() || !p->Peek().quoted) return 0;
  std::string name = p->Peek().text;
  const int line = p->Line();
  p->at++;
  bool outside = false;
  std::string path = FindSheetFile(name, p->sheetPath, &outside);
  if (path.empty()) return p->Refuse(outside ? kSheetFileOutside : kSheetFileMissing, name, line);
  bool wave = HasExtension(path.c_str(), ".wav");
  int64_t first, bytes;
  if (!MeasureFile(path, wave, &first, &bytes)) return p->Refuse(kSheetAudioFormat, name, line);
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
  if (from > bytes) return p->Refuse(kSheetPastEnd, name, line);
  if (length == 0) length = bytes - from;  // to the end of the file
  if (length > bytes - from) return p->Refuse(kSheetPastEnd, name, line);
  int64_t sectors = length / t->blockBytes;
  if (sectors <= 0 || sectors > kMaxSectors) return p->Refuse(kSheetPastEnd, name, line);
  t->portions.push_back(
      {true, path, first + from, sectors, !wave && t->mode->kind == kLayoutAudio, false, line});
  return 1;
}

// SILENCE length; ZERO [mode] [sub-channel mode] length.
int GapStatement(TocParse* p, TocTrack* t, bool zero) {
  const int line = p->Line();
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
  t->portions.push_back({false, "", 0, sectors, 0, zero, line});
  return 1;
}

int64_t TrackSectors(const TocTrack& t) {
  int64_t n = 0;
  for (const Portion& q : t.portions) n += q.sectors;
  return n;
}

int TrackStatement(TocParse* p) {
  if (!p->More() || p->Peek().quoted) return 0;
  if (p->tracks.size() >= size_t(kMaxLayoutTracks)) return p->Refuse(kSheetTrackNumber, "TRACK");
  TocTrack t;
  t.line = p->Line();
  for (const TocMode& m : kModes)
    if (p->Peek().text == m.name) t.mode = &m;
  if (!t.mode || t.mode->kind == 0) return p->Refuse(kSheetTrackType, p->Peek().text);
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
      if (t && (key == "COPY" || key == "PRE_EMPHASIS" || key == "FOUR_CHANNEL_AUDIO"))
        NoteSheetExtra(p->layout, kExtraFlags, int(p->tracks.size()) - 1);
      continue;
    } else if (key == "NO") {
      if (!p->PeekIs("COPY") && !p->PeekIs("PRE_EMPHASIS")) return 0;
      p->at++;
    } else if (key == "CATALOG" || key == "ISRC") {
      if (!p->More() || !p->Peek().quoted) return 0;
      p->at++;
      NoteSheetExtra(p->layout, key == "ISRC" ? kExtraIsrc : kExtraCatalog, int(p->tracks.size()) - 1);
    } else if (key == "CD_TEXT") {
      if (!SkipBlock(p)) return 0;
      NoteSheetExtra(p->layout, kExtraCdText, int(p->tracks.size()) - 1);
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
      NoteSheetExtra(p->layout, kExtraSubIndex, int(p->tracks.size()) - 1);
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

// A track's portions from index 1 on: its stretches (an audio track's
// silence between them included), without the silence or zero data at the
// end (its post-gap). *pregap: the portions before index 1, a stored one cut
// where index 1 lies in it.
int SplitTrack(TocParse* p, const TocTrack& t, int number, std::vector<Portion>* pregap,
               std::vector<Portion>* body) {
  int64_t at = 0, startAt = t.startAt < 0 ? 0 : t.startAt;
  std::vector<Portion> after;
  for (const Portion& q : t.portions) {
    Portion front = q, back = q;
    int64_t cut = startAt - at;  // sectors of q before index 1
    if (cut > q.sectors) cut = q.sectors;
    if (cut < 0) cut = 0;
    front.sectors = cut;
    back.sectors = q.sectors - cut;
    back.byteStart = q.byteStart + cut * t.blockBytes;
    if (front.sectors > 0) pregap->push_back(front);
    if (back.sectors > 0) after.push_back(back);
    at += q.sectors;
  }
  while (!after.empty() && !after.back().stored) after.pop_back();  // the post-gap
  size_t stored = 0;
  for (const Portion& q : after) stored += q.stored ? 1 : 0;
  // Data sectors that no file holds cannot stand between a data track's
  // stretches: the image stores every sector of it.
  if (stored == 0 || (t.mode->kind != kLayoutAudio && stored != after.size()))
    return RefuseSheet(p->layout, t.line, kSheetPieces, "", number + 1, int64_t(after.size()));
  *body = after;
  return 1;
}

int FillLayout(TocParse* p, DiscLayout* layout) {
  int64_t begin = 0;  // disc sector of the current track's first sector
  for (size_t i = 0; i < p->tracks.size(); i++) {
    TocTrack& t = p->tracks[i];
    JoinPortions(&t);
    std::vector<Portion> pregap, body;
    LayoutTrack* L = &layout->tracks[layout->trackCount];
    L->number = layout->trackCount++;
    L->kind = t.mode->kind;
    L->sectorSize = t.blockBytes;
    if (!SplitTrack(p, t, L->number, &pregap, &body)) return 0;
    // The pregap's stored portions, judged in order: sound in any of them
    // keeps the pregap from the first stored one on (silence between them
    // included) as the track's.
    bool sound = false;
    size_t firstStored = pregap.size();
    for (size_t k = 0; k < pregap.size(); k++) {
      const Portion& q = pregap[k];
      if (!q.stored) continue;
      firstStored = std::min(firstStored, k);
      bool here = false;
      if (!PlaceStoredGap(layout, p->flags, {L->number, q.file, q.byteStart, q.sectors, kCodingRaw, q.line},
                          &here))
        return 0;
      sound = sound || here;
    }
    std::vector<LayoutPiece> gap;
    for (size_t k = firstStored; sound && k < pregap.size(); k++)
      gap.push_back({pregap[k].file, uint64_t(pregap[k].byteStart), pregap[k].sectors, pregap[k].bigEndian,
                     kCodingRaw});
    for (const Portion& q : t.portions)  // zero data sectors as the writer makes them, not as the image does
      if (q.zero && L->kind != kLayoutAudio)
        layout->notes.push_back({kNoteGapMadeAnew, L->number, q.sectors});
    int64_t startAt = t.startAt < 0 ? 0 : t.startAt;
    std::vector<LayoutPiece> pieces;
    for (const Portion& q : body)
      pieces.push_back({q.file, uint64_t(q.byteStart), q.sectors, q.bigEndian, kCodingRaw});
    if (!SetTrackPieces(layout, L->number, pieces))
      return RefuseSheet(layout, t.line, kSheetPastEnd, "", L->number + 1);
    if (!gap.empty()) SetTrackGap(layout, L->number, gap);
    L->start = int(begin + startAt);
    begin += TrackSectors(t);
    if (begin > kMaxSectors) return RefuseSheet(layout, t.line, kSheetPastEnd, "", L->number + 1);
  }
  return 1;
}

}  // namespace

ReadResult ReadTocSheet(const char* path, DiscLayout* layout, int flags) {
  ResetLayout(layout, path);
  if (!IsRegularFile(path)) return ReadResult::Unreadable;
  int64_t size = FileSize(path);
  if (size <= 0 || size > kMaxSheetBytes) return ReadResult::NotThisFormat;
  FILE* f = fopen(path, "rb");
  if (!f) return ReadResult::Unreadable;
  std::string text(size_t(size), '\0');
  size_t got = fread(text.data(), 1, text.size(), f);
  fclose(f);
  if (got != text.size()) return ReadResult::Unreadable;
  if (text.find('\0') != std::string::npos) return ReadResult::NotThisFormat;  // not a text
  std::vector<Word> words;
  if (!SplitSheet(text, &words)) return ReadResult::Damaged;  // an unclosed string
  TocParse p;
  p.layout = layout;
  p.flags = flags;
  p.sheetPath = path;
  p.words = &words;
  if (!ParseWords(&p)) {
    if (layout->refusal != kRefusedSheet) p.Refuse(kSheetSyntax, p.More() ? p.Peek().text : "");
    return RefusalResult(*layout);
  }
  if (p.tracks.empty()) return ReadResult::NotThisFormat;
  if (!FillLayout(&p, layout)) return RefusalResult(*layout);
  if (!(flags & kReadKeepGaps)) FitStoredGaps(layout);
  return ReadResult::Ok;
}
