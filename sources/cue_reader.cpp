// CUE sheet reader: FILE / TRACK / INDEX / PREGAP lines into a DiscLayout.
// Times count 2352-byte frames of the BINARY file; tracks of other sector
// sizes take correspondingly less or more room, which `adjust` keeps.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "byte_io.h"
#include "disc_layout.h"
#include "file_lookup.h"
#include "path_utils.h"

namespace {

constexpr int kLineBytes = 512;  // lines longer than 511 characters are read in pieces

struct CueState {
  const char* sheetPath;
  std::string filePath;
  int64_t fileSize = 0;
  int64_t fileBase = 0;   // disc sector of the current file's 00:00:00
  int64_t adjust = 0;     // bytes: sum of (2352 - sectorSize) x sectors of the file's earlier sectors
  int64_t pregap = 0;     // sectors of a PREGAP line, not in the file
  LayoutTrack* cur = nullptr;   // current track of the current file
  LayoutTrack* prev = nullptr;  // the track before it in the same file
  int64_t curIndex0 = -1; // cur's INDEX 00 time, -1 when it has none
  bool fileSeen = false, trackSeen = false;
};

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

std::string Upper(std::string s) {
  for (char& c : s) c = char(toupper((unsigned char)c));
  return s;
}

// "%2d:%2d:%2d" as minutes, seconds, frames; parts the pattern cannot read stay 0.
int64_t CueTime(const std::string& text) {
  int m = 0, s = 0, f = 0;
  sscanf(text.c_str(), "%2d:%2d:%2d", &m, &s, &f);
  return int64_t(m) * 4500 + int64_t(s) * 75 + f;
}

// The bytes from the track's first sector to the end of its file, in whole sectors.
void CloseTrack(CueState* st, LayoutTrack* t) {
  int64_t bytes = st->fileSize + st->adjust - (int64_t(t->start) - st->fileBase) * 2352;
  t->length = int(bytes / int64_t(t->sectorSize));
}

int ResolveCueFile(const std::string& name, CueState* st) {
  std::string found;
  if (FileExists(name.c_str())) {
    found = name;
  } else {
    found = FindInFolder(FolderOf(st->sheetPath), FileNamePartAnySeparator(name.c_str()));
    if (found.empty()) return 0;
  }
  if (found.size() >= size_t(kMaxPathBytes)) return 0;
  st->filePath = found;
  st->fileSize = FileSize(found.c_str());
  st->cur = st->prev = nullptr;
  st->curIndex0 = -1;
  return 1;
}

int FileLine(const std::vector<std::string>& w, CueState* st) {
  st->fileSeen = true;
  st->trackSeen = false;
  if (st->cur) {
    CloseTrack(st, st->cur);
    st->fileBase = int64_t(st->cur->start) + st->cur->length;
    st->adjust = 0;
  }
  if (w.size() < 3 || Upper(w[2]) != "BINARY") return 0;
  return ResolveCueFile(w[1], st);
}

int TrackLine(const std::vector<std::string>& w, CueState* st, DiscLayout* layout) {
  if (!st->fileSeen) return 1;
  st->trackSeen = true;
  if (w.size() < 3) return 0;
  long n = strtol(w[1].c_str(), nullptr, 10) - 1;
  if (n != layout->trackCount || n >= kMaxLayoutTracks) return 0;
  const TrackType* type = nullptr;
  for (const TrackType& t : kTrackTypes)
    if (Upper(w[2]) == t.name) type = &t;
  if (!type) return 0;
  LayoutTrack* t = &layout->tracks[layout->trackCount++];
  t->number = int(n);
  memcpy(t->filePath, st->filePath.c_str(), st->filePath.size() + 1);
  t->kind = type->kind;
  t->sectorSize = type->sectorSize;
  if (st->cur) st->prev = st->cur;
  st->cur = t;
  st->curIndex0 = -1;
  return 1;
}

void SetPreviousLength(CueState* st, int64_t length) {
  st->prev->length = int(length);
  st->adjust += (2352 - int64_t(st->prev->sectorSize)) * st->prev->length;
}

void IndexLine(const std::vector<std::string>& w, CueState* st) {
  if (!st->trackSeen || !st->cur || w.size() < 3) return;
  long number = strtol(w[1].c_str(), nullptr, 10);
  int64_t t = CueTime(w[2]);
  if (number == 0) {
    st->curIndex0 = t;
    if (st->prev) SetPreviousLength(st, t - (int64_t(st->prev->start) - st->fileBase));
  } else if (number == 1) {
    LayoutTrack* cur = st->cur;
    cur->start = int(t + st->fileBase);
    if (st->prev && st->prev->length == 0) SetPreviousLength(st, int64_t(cur->start) - st->prev->start);
    // The stored pregap between INDEX 00 and 01 has this track's sector size.
    if (st->curIndex0 >= 0) st->adjust += (2352 - int64_t(cur->sectorSize)) * (t - st->curIndex0);
    cur->fileOffset = uint64_t(t * 2352 - st->adjust);
    if (st->pregap != 0) {
      cur->start = int(int64_t(cur->start) + st->pregap);
      st->fileBase += st->pregap;
      st->pregap = 0;
    }
  }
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
}

int RefuseVersion(DiscLayout* layout, const char* detail) {
  layout->refusal = kRefusedVersion;
  snprintf(layout->refusalDetail, sizeof layout->refusalDetail, "%s", detail);
  return 0;
}

int ParseCueSheet(FILE* sheet, DiscLayout* layout) {
  CueState st;
  st.sheetPath = layout->imagePath.c_str();
  std::vector<std::string> w;
  while (ReadCueLine(sheet, &w) > 0) {
    const std::string& key = w[0];
    if (key == "FILE") {
      if (!FileLine(w, &st)) return 0;
    } else if (key == "TRACK") {
      if (!TrackLine(w, &st, layout)) return 0;
    } else if (key == "PREGAP") {
      if (st.trackSeen && w.size() >= 2) st.pregap = CueTime(w[1]);
    } else if (key == "INDEX") {
      IndexLine(w, &st);
    }
  }
  if (st.cur) CloseTrack(&st, st.cur);
  return 1;
}

int ReadCueSheet(const char* path, DiscLayout* layout) {
  ResetLayout(layout, path);
  if (!IsRegularFile(path)) return 0;
  FILE* sheet = fopen(path, "rt");
  if (!sheet) return 0;
  int ok = ParseCueSheet(sheet, layout);
  fclose(sheet);
  return ok;
}
