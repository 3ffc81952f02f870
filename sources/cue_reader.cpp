// CUE sheet reader: FILE / TRACK / INDEX / PREGAP / POSTGAP / REM SESSION
// lines into a DiscLayout.
//
// The sheet is read in two steps. The first collects the files, the tracks
// and their INDEX 00 and 01 marks, each mark in the file it was written
// under (a rip with "gaps appended" puts a track's INDEX 00 at the end of the
// previous file and its INDEX 01 at 00:00:00 of the next). The second walks
// the files in order: between two marks of a file lie the sectors of the
// earlier mark's track (its pregap after INDEX 00, its data after INDEX 01),
// in that track's sector size; times count 2352-byte frames. Sectors no file
// holds (PREGAP, POSTGAP, the lead-out and lead-in between sessions) move
// everything after them on the disc.
//
// A track's data may come from several stretches (a file with no mark
// continues the track before it; a track's data may run on into the next
// file): each becomes a piece of the track, copied in turn.
//
// A pregap that holds sound is kept as the track's pregap, for the outputs
// that hold one; for an image, which does not, it runs on at the end of the
// audio track in front of it, or starts its own track (FitStoredGaps). A
// data pregap that is not empty is noted for the report. FLAC, Ogg and MP3
// files count decoded audio: their gaps are judged by decoding. An audio
// file that ends inside a sector is filled up with silence, as CD writers
// fill it, and noted.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "byte_io.h"
#include "disc_layout.h"
#include "path_utils.h"
#include "sheet_files.h"

namespace {

constexpr int kLineBytes = 512;                        // lines longer than 511 characters are read in pieces
constexpr int64_t kMaxDiscSectors = int64_t(1) << 30;  // far past any disc: keeps addresses in an int
// Sectors between the sessions of a multi-session disc that no file holds:
// the lead-out of the session before (6750 after the first, 2250 after a
// later one) and the lead-in of the next (4500).
constexpr int64_t kFirstSessionGap = 6750 + 4500;
constexpr int64_t kLaterSessionGap = 2250 + 4500;

struct TrackType {
  const char* name;
  int kind;
  uint32_t sectorSize;
};

const TrackType kTrackTypes[] = {
    {"AUDIO", kLayoutAudio, 2352},      {"CDG", kLayoutAudio, 2448},
    {"MODE1/2048", kLayoutMode1, 2048}, {"MODE1/2352", kLayoutMode1, 2352},
    {"MODE2/2336", kLayoutMode2, 2336}, {"MODE2/2352", kLayoutMode2, 2352},
    {"CDI/2336", kLayoutMode2, 2336},   {"CDI/2352", kLayoutMode2, 2352},
};

struct CueFile {
  std::string path;
  SheetFileData data;
};

struct CueMark {  // an INDEX 00 or 01 line
  int track;      // 0-based
  int number;     // 0 or 1
  int file;       // the FILE it was written under
  int64_t frame;  // its time, in 2352-byte frames of the file
  int line;
};

struct CueTrack {
  int line;                // its TRACK line
  int64_t pregap = 0;      // PREGAP sectors, not in any file
  int64_t postgap = 0;     // POSTGAP sectors, not in any file
  int64_t sessionGap = 0;  // sectors between the session before and this track's
  bool hasIndex1 = false;
};

// A stretch of a file between two marks.
struct Region {
  int track;
  bool data;  // after INDEX 01 (else the pregap)
  int file;
  int64_t byte;  // from the file's first data byte
  int64_t sectors;
  uint32_t pad = 0;  // silence filling up its last sector (an audio file that ends inside it)
};

struct CueSheet {
  DiscLayout* layout;
  int flags;
  SheetAudioDecoder decode;
  int line = 0;
  std::vector<CueFile> files;
  std::vector<CueTrack> tracks;
  std::vector<CueMark> marks;
  int64_t pendingSessionGap = 0;

  int Refuse(int reason, const std::string& name, int track = 0, int64_t count = 0, int atLine = -1) {
    return RefuseSheet(layout, atLine < 0 ? line : atLine, reason, name, track, count);
  }
};

std::string Upper(std::string s) {
  for (char& c : s) c = char(toupper((unsigned char)c));
  return s;
}

// Digits only, at most `most` of them.
bool Number(const std::string& t, size_t most, int64_t* value) {
  if (t.empty() || t.size() > most) return false;
  *value = 0;
  for (char c : t) {
    if (!isdigit((unsigned char)c)) return false;
    *value = *value * 10 + (c - '0');
  }
  return true;
}

// "MM:SS:FF" in frames: minutes, seconds below 60, frames below 75.
bool CueTime(const std::string& text, int64_t* frames) {
  size_t a = text.find(':'), b = a == std::string::npos ? a : text.find(':', a + 1);
  if (b == std::string::npos) return false;
  int64_t m, s, f;
  if (!Number(text.substr(0, a), 3, &m) || !Number(text.substr(a + 1, b - a - 1), 2, &s) ||
      !Number(text.substr(b + 1), 2, &f) || s >= 60 || f >= 75)
    return false;
  *frames = m * 4500 + s * 75 + f;
  return true;
}

// ============================================================ lines

int FileLine(const std::vector<std::string>& w, CueSheet* cue) {
  if (w.size() < 3) return cue->Refuse(kSheetSyntax, w.size() > 1 ? w[1] : "FILE");
  bool outside = false;
  std::string path = FindSheetFile(w[1], cue->layout->imagePath.c_str(), &outside);
  if (path.empty()) return cue->Refuse(outside ? kSheetFileOutside : kSheetFileMissing, w[1]);
  CueFile file{path, {}};
  int reason = 0;
  std::string type = Upper(w[2]);
  if (!ProbeSheetFile(path, type, &file.data, &reason))
    return cue->Refuse(reason, reason == kSheetFileType ? w[2] : w[1]);
  cue->files.push_back(file);
  return 1;
}

int TrackLine(const std::vector<std::string>& w, CueSheet* cue) {
  if (cue->files.empty()) return 1;  // a TRACK before any FILE has no sectors
  DiscLayout* layout = cue->layout;
  int64_t n;
  if (w.size() < 3 || !Number(w[1], 3, &n)) return cue->Refuse(kSheetSyntax, w.size() > 1 ? w[1] : "TRACK");
  if (n - 1 != layout->trackCount || n > kMaxLayoutTracks)
    return cue->Refuse(kSheetTrackNumber, w[1], int(n));
  const TrackType* type = nullptr;
  for (const TrackType& t : kTrackTypes)
    if (Upper(w[2]) == t.name) type = &t;
  if (!type) return cue->Refuse(kSheetTrackType, w[2], int(n));
  // A word after the type belongs to no form of the line: it is a typo or a
  // sheet of another program, and guessing would place the track wrongly.
  if (w.size() > 3) return cue->Refuse(kSheetSyntax, w[3], int(n));
  LayoutTrack* t = &layout->tracks[layout->trackCount];
  t->number = layout->trackCount++;
  t->kind = type->kind;
  t->sectorSize = type->sectorSize;
  CueTrack track;
  track.line = cue->line;
  track.sessionGap = cue->pendingSessionGap;
  cue->pendingSessionGap = 0;
  cue->tracks.push_back(track);
  return 1;
}

int IndexLine(const std::vector<std::string>& w, CueSheet* cue) {
  if (cue->tracks.empty()) return 1;
  int64_t number, frame;
  if (w.size() < 3 || !Number(w[1], 2, &number))
    return cue->Refuse(kSheetSyntax, w.size() > 1 ? w[1] : "INDEX");
  if (!CueTime(w[2], &frame)) return cue->Refuse(kSheetSyntax, w[2]);
  if (number > 1) {  // sub-indexes mark nothing an image or a CHD keeps
    NoteSheetExtra(cue->layout, kExtraSubIndex, int(cue->tracks.size()) - 1);
    return 1;
  }
  int track = int(cue->tracks.size()) - 1;
  CueTrack& t = cue->tracks.back();
  if (t.hasIndex1) return cue->Refuse(number == 1 ? kSheetSyntax : kSheetBackwards, w[1], track + 1);
  if (number == 1) t.hasIndex1 = true;
  cue->marks.push_back({track, int(number), int(cue->files.size()) - 1, frame, cue->line});
  return 1;
}

int GapLine(const std::vector<std::string>& w, CueSheet* cue) {
  if (cue->tracks.empty()) return 1;
  int64_t frames;
  if (w.size() < 2 || !CueTime(w[1], &frames)) return cue->Refuse(kSheetSyntax, w.size() > 1 ? w[1] : w[0]);
  (w[0] == "PREGAP" ? cue->tracks.back().pregap : cue->tracks.back().postgap) = frames;
  return 1;
}

void RemLine(const std::vector<std::string>& w, CueSheet* cue) {
  int64_t session;
  if (w.size() < 3 || Upper(w[1]) != "SESSION" || !Number(w[2], 2, &session) || session < 2) return;
  if (cue->tracks.empty()) return;
  cue->pendingSessionGap = session == 2 ? kFirstSessionGap : kLaterSessionGap;
}

int SheetLine(const std::vector<std::string>& w, CueSheet* cue) {
  const std::string& key = w[0];
  if (key == "FILE") return FileLine(w, cue);
  if (key == "TRACK") return TrackLine(w, cue);
  if (key == "INDEX") return IndexLine(w, cue);
  if (key == "PREGAP" || key == "POSTGAP") return GapLine(w, cue);
  if (key == "REM") RemLine(w, cue);
  const int track = int(cue->tracks.size()) - 1;
  if (key == "CATALOG") NoteSheetExtra(cue->layout, kExtraCatalog, -1);
  if (key == "ISRC") NoteSheetExtra(cue->layout, kExtraIsrc, track);
  if (key == "CDTEXTFILE") NoteSheetExtra(cue->layout, kExtraCdText, -1);
  if (key == "FLAGS" && w.size() > 1) NoteSheetExtra(cue->layout, kExtraFlags, track);
  return 1;  // TITLE, PERFORMER, ...
}

// ============================================================ regions

// The stretches of one file between its marks.
int FileRegions(CueSheet* cue, int file, int lastTrack, bool lastData, std::vector<Region>* out) {
  std::vector<const CueMark*> marks;
  for (const CueMark& m : cue->marks)
    if (m.file == file) marks.push_back(&m);
  const int64_t bytes = cue->files[size_t(file)].data.dataBytes;
  const bool coded =
      cue->files[size_t(file)].data.coding != kCodingRaw;  // decoded audio: 2352 bytes a sector
  auto size = [&](int track) {
    return coded ? int64_t(2352) : int64_t(cue->layout->tracks[track].sectorSize);
  };
  // The stretch from `from` to the file's end: an audio one that ends
  // inside a sector keeps that sector, filled up.
  auto toEnd = [&](int track, bool data, int64_t from) {
    Region r{track, data, file, from, (bytes - from) / size(track)};
    const int64_t part = (bytes - from) % size(track);
    if (part > 0 && cue->layout->tracks[track].kind == kLayoutAudio) {
      r.sectors++;
      r.pad = uint32_t(size(track) - part);
      cue->layout->notes.push_back({kNotePartSector, track, r.pad});
    }
    return r;
  };
  int64_t byte = 0;
  if (marks.empty()) {  // a file with no mark continues what the file before ended with
    if (lastTrack >= 0) out->push_back(toEnd(lastTrack, lastData, 0));
    return 1;
  }
  if (marks[0]->frame > 0) {
    // Before the first mark: what the file before ended with runs on (a
    // track's data or pregap continued in the next file); in the first file,
    // the pregap of the mark's track.
    int t = lastTrack >= 0 ? lastTrack : marks[0]->track;
    out->push_back({t, lastTrack >= 0 && lastData, file, 0, marks[0]->frame});
    byte = marks[0]->frame * size(t);
  }
  for (size_t i = 0; i < marks.size(); i++) {
    const CueMark& m = *marks[i];
    if (byte > bytes)
      return cue->Refuse(kSheetPastEnd, cue->files[size_t(file)].path, m.track + 1, 0, m.line);
    if (i + 1 == marks.size()) {
      out->push_back(toEnd(m.track, m.number == 1, byte));
      byte = bytes;
      break;
    }
    if (marks[i + 1]->frame < m.frame)
      return cue->Refuse(kSheetBackwards, "INDEX", marks[i + 1]->track + 1, 0, marks[i + 1]->line);
    const int64_t sectors = marks[i + 1]->frame - m.frame;
    out->push_back({m.track, m.number == 1, file, byte, sectors});
    byte += sectors * size(m.track);
  }
  if (byte > bytes)
    return cue->Refuse(kSheetPastEnd, cue->files[size_t(file)].path, marks.back()->track + 1, 0,
                       marks.back()->line);
  return 1;
}

struct TrackPlace {
  int64_t start = 0;
  std::vector<LayoutPiece> pieces;  // its data, stretch by stretch
  std::vector<LayoutPiece> gap;     // its stored pregap, stretch by stretch
  bool gapSound = false;            // which holds sound: kept
};

LayoutPiece RegionPiece(const CueSheet& cue, const Region& r) {
  const CueFile& f = cue.files[size_t(r.file)];
  return {f.path, uint64_t(f.data.dataOffset + r.byte), r.sectors, f.data.bigEndian, f.data.coding, r.pad};
}

// A pregap stored in a file: see PlaceStoredGap. Its stretches are
// gathered; sound in any of them keeps them all.
int KeepGap(CueSheet* cue, const Region& r, std::vector<TrackPlace>* places) {
  const SheetFileData& data = cue->files[size_t(r.file)].data;
  StoredGap gap;
  gap.track = r.track;
  gap.path = cue->files[size_t(r.file)].path;
  gap.byte = data.dataOffset + r.byte;
  gap.sectors = r.sectors - (r.pad ? 1 : 0);  // a sector filled up is judged by none of its bytes
  gap.line = cue->tracks[size_t(r.track)].line;
  gap.coding = data.coding;
  bool sound = false;
  if (!PlaceStoredGap(cue->layout, cue->flags, gap, &sound, cue->decode)) return 0;
  TrackPlace& place = (*places)[size_t(r.track)];
  place.gap.push_back(RegionPiece(*cue, r));
  place.gapSound = place.gapSound || sound;
  return 1;
}

// Fills the layout's tracks from their places; a data track's stretches
// must be sectors of a file.
int FillTracks(CueSheet* cue, const std::vector<TrackPlace>& places) {
  DiscLayout* layout = cue->layout;
  for (size_t i = 0; i < cue->tracks.size(); i++) {
    LayoutTrack* L = &layout->tracks[i];
    for (const LayoutPiece& q : places[i].pieces)
      if (q.coding != kCodingRaw && L->kind != kLayoutAudio)
        return cue->Refuse(kSheetAudioFormat, q.filePath, int(i) + 1, 0, cue->tracks[i].line);
    if (!SetTrackPieces(layout, int(i), places[i].pieces))
      return cue->Refuse(kSheetPastEnd, "INDEX 01", int(i) + 1, 0, cue->tracks[i].line);
    L->start = int(places[i].start);
    if (!places[i].gapSound) continue;
    // A PREGAP line's silence lies between the stored gap and INDEX 01.
    std::vector<LayoutPiece> gap = places[i].gap;
    if (cue->tracks[i].pregap > 0) gap.push_back({"", 0, cue->tracks[i].pregap, 0, kCodingRaw});
    SetTrackGap(layout, int(i), gap);
  }
  return 1;
}

int PlaceTracks(CueSheet* cue) {
  for (size_t i = 0; i < cue->tracks.size(); i++)
    if (!cue->tracks[i].hasIndex1)
      return cue->Refuse(kSheetNoIndex1, "INDEX 01", int(i) + 1, 0, cue->tracks[i].line);
  std::vector<Region> regions;
  for (size_t f = 0; f < cue->files.size(); f++) {
    int lastTrack = regions.empty() ? -1 : regions.back().track;
    bool lastData = !regions.empty() && regions.back().data;
    if (!FileRegions(cue, int(f), lastTrack, lastData, &regions)) return 0;
  }
  std::vector<TrackPlace> places(cue->tracks.size());
  int64_t pos = 0;
  int current = -1;
  for (size_t i = 0; i < regions.size(); i++) {
    const Region& r = regions[i];
    const CueTrack& t = cue->tracks[size_t(r.track)];
    if (r.track != current) {
      if (current >= 0) pos += cue->tracks[size_t(current)].postgap;
      pos += t.sessionGap;
      current = r.track;
    }
    if (r.data) {
      TrackPlace& place = places[size_t(r.track)];
      if (place.pieces.empty()) {
        pos += t.pregap;
        place.start = pos;
      }
      place.pieces.push_back(RegionPiece(*cue, r));
    } else if (!KeepGap(cue, r, &places)) {
      return 0;
    }
    pos += r.sectors;
    if (pos > kMaxDiscSectors)
      return cue->Refuse(kSheetPastEnd, cue->files[size_t(r.file)].path, r.track + 1);
  }
  return FillTracks(cue, places);
}

}  // namespace

// ============================================================ lines and words

// Splits a line at blanks outside double quotes; quotes toggle quoting
// wherever they stand and are dropped. The first word is upper-cased.
int SplitCueLine(const char* line, std::vector<std::string>* words) {
  words->clear();
  std::string word;
  bool quoted = false, inWord = false;
  for (const char* p = line; *p; p++) {
    char c = *p;
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && strchr(" \t\n\r\v\f", c)) {
      if (inWord) words->push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words->push_back(word);
  if (!words->empty()) (*words)[0] = Upper((*words)[0]);
  return int(words->size());
}

int ReadCueLine(FILE* sheet, std::vector<std::string>* words) {
  char line[kLineBytes];
  while (fgets(line, sizeof line, sheet)) {
    int n = SplitCueLine(line, words);
    if (n > 0) return n;
  }
  return 0;
}

void ResetLayout(DiscLayout* layout, const char* imagePath) {
  layout->imagePath = imagePath ? imagePath : "";
  layout->trackCount = 0;
  memset(layout->tracks, 0, sizeof layout->tracks);  // plain records: numbers and file names
  layout->refusal = kRefusedUnreadable;
  memset(layout->refusalDetail, 0, sizeof layout->refusalDetail);
  layout->refusalLine = layout->refusalReason = layout->refusalTrack = 0;
  layout->refusalCount = 0;
  layout->refusalName.clear();
  layout->notes.clear();
  layout->pieces.clear();
  layout->pieceTrack.clear();
  layout->gapPieces.clear();
  layout->gapPieceTrack.clear();
}

int RefuseVersion(DiscLayout* layout, const char* detail) {
  layout->refusal = kRefusedVersion;
  snprintf(layout->refusalDetail, sizeof layout->refusalDetail, "%s", detail);
  return 0;
}

int RefuseSheet(DiscLayout* layout, int line, int reason, const std::string& name, int track, int64_t count) {
  layout->refusal = kRefusedSheet;
  layout->refusalLine = line;
  layout->refusalReason = reason;
  layout->refusalName = name;
  layout->refusalTrack = track;
  layout->refusalCount = count;
  return 0;
}

ReadResult ParseCueSheet(FILE* sheet, DiscLayout* layout, int flags, const SheetAudioDecoder& decode) {
  CueSheet cue;
  cue.layout = layout;
  cue.flags = flags;
  cue.decode = decode;
  char piece[kLineBytes];
  bool lineStart = true;
  std::vector<std::string> w;
  while (fgets(piece, sizeof piece, sheet)) {
    if (lineStart) cue.line++;
    const char* text = piece;
    if (cue.line == 1 && lineStart && memcmp(piece, "\xEF\xBB\xBF", 3) == 0)
      text += 3;  // a UTF-8 byte-order mark
    lineStart = strchr(piece, '\n') != nullptr;
    if (SplitCueLine(text, &w) > 0 && !SheetLine(w, &cue)) return RefusalResult(*layout);
  }
  if (ferror(sheet)) return ReadResult::Unreadable;
  if (!PlaceTracks(&cue)) return RefusalResult(*layout);
  if (!(flags & kReadKeepGaps)) FitStoredGaps(layout);
  return ReadResult::Ok;
}

ReadResult ReadCueSheet(const char* path, DiscLayout* layout, int flags, const SheetAudioDecoder& decode) {
  ResetLayout(layout, path);
  if (!IsRegularFile(path)) return ReadResult::Unreadable;
  FILE* sheet = fopen(path, "rt");
  if (!sheet) return ReadResult::Unreadable;
  ReadResult result = ParseCueSheet(sheet, layout, flags, decode);
  fclose(sheet);
  return result;
}
