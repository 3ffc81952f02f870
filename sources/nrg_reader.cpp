// Nero NRG reader: the sectors of the tracks, then a chain of chunks that the
// last four bytes point to. "CUES" gives kinds and disc addresses (BCD MSF),
// "DAOI" the places and sector sizes in the file, "ETNF" whole tracks of a
// track-at-once image; all numbers big-endian. Chunk sizes and counts are
// checked against the file before anything is read by them.
#include <cstring>

#include "byte_io.h"
#include "disc_layout.h"

namespace {

struct NrgFile {
  FILE* f;
  int64_t size;  // file length
  int64_t Left() const {
    int64_t here = ftello(f);
    return here < 0 ? 0 : size - here;
  }
};

int ReadId(NrgFile* n, char id[4]) { return fread(id, 1, 4, n->f) == 4; }

uint32_t Be32(NrgFile* n) {
  uint32_t v;
  ReadU32BE(n->f, &v);
  return v;
}

int FromBcd(int x) { return (x >> 4) * 10 + (x & 15); }

int64_t EntryAddress(const uint8_t* e) { return int64_t(FromBcd(e[5])) * 4500 + FromBcd(e[6]) * 75 + FromBcd(e[7]); }

int KindOfControl(int control) {
  switch (control) {
    case 0x01: return kLayoutAudio;
    case 0x41: return kLayoutMode1;
    case 0x61: return kLayoutMode2;
    default: return 0;
  }
}

// CUES: a lead-in entry, index 0 and 1 entries per track, a lead-out entry.
int ReadCues(NrgFile* n, const char* path, DiscLayout* layout) {
  uint32_t size = Be32(n);
  if (int64_t(size) > n->Left()) return 0;
  uint32_t entries = size / 8;
  if (entries < 2 || entries / 2 - 1 > uint32_t(kMaxLayoutTracks)) return 0;
  layout->trackCount = int(entries / 2 - 1);
  uint8_t e[8];
  if (fread(e, 1, 8, n->f) != 8 || fread(e, 1, 8, n->f) != 8) return 0;
  for (uint32_t i = 0; i + 2 < entries; i++) {
    if (fread(e, 1, 8, n->f) != 8) return 0;
    int t = int(i / 2);
    if (t >= layout->trackCount) continue;  // an odd entry after the lead-out
    LayoutTrack* track = &layout->tracks[t];
    if (e[2] != 0 && e[1] != 0xAA) {
      int kind = KindOfControl(e[0]);
      if (kind == 0) return 0;  // the list ends here, and the chunk chain with it
      track->number = t;
      strcpy(track->filePath, path);
      track->kind = kind;
      track->sectorSize = 2352;
      int64_t a = EntryAddress(e);
      track->fileOffset = uint64_t(a * 2352);
      track->start = int(a - 150);
    } else {
      track->length = int(EntryAddress(e) - 150 - track->start);
    }
  }
  return 1;
}

int ReadDaoi(NrgFile* n, DiscLayout* layout) {
  Be32(n);  // chunk size, not used
  uint8_t head[22];
  if (fread(head, 1, sizeof head, n->f) != sizeof head) return 0;
  int64_t length = GetU32BE(head);
  int64_t entries = length >= 22 ? (length - 22) / 30 : 0;
  if (entries * 30 > n->Left()) return 0;
  for (int64_t k = 0; k < entries; k++) {
    uint8_t e[30];
    if (fread(e, 1, sizeof e, n->f) != sizeof e) return 0;
    if (k >= kMaxLayoutTracks) continue;
    LayoutTrack* t = &layout->tracks[k];
    t->sectorSize = uint32_t(int16_t(GetU16BE(e + 12)));
    t->fileOffset = GetU32BE(e + 22);
  }
  return 1;
}

int ReadEtnf(NrgFile* n, const char* path, DiscLayout* layout) {
  uint32_t size = Be32(n);
  if (int64_t(size) > n->Left()) return 0;
  for (uint32_t i = 0; i < size / 20; i++) {
    uint8_t e[20];
    if (fread(e, 1, sizeof e, n->f) != sizeof e || layout->trackCount >= kMaxLayoutTracks) return 0;
    LayoutTrack* t = &layout->tracks[layout->trackCount];
    t->number = layout->trackCount++;
    strcpy(t->filePath, path);
    t->fileOffset = GetU32BE(e);
    t->start = int(GetU32BE(e + 12));
    switch (GetU32BE(e + 8)) {
      case 0: t->kind = kLayoutMode1, t->sectorSize = 2048; break;
      case 1: case 2: case 3: t->kind = kLayoutMode2, t->sectorSize = 2336; break;
      case 5: t->kind = kLayoutMode1, t->sectorSize = 2352; break;
      case 6: t->kind = kLayoutMode2, t->sectorSize = 2352; break;
      default: t->kind = kLayoutAudio, t->sectorSize = 2352; break;
    }
    t->length = int(int64_t(GetU32BE(e + 4) / t->sectorSize) - 150);
  }
  return 1;
}

// The chain after CUES (and DAOI): SINF skipped, ETNF appended, END! or the
// end of the file ends it.
int ReadRest(NrgFile* n, const char* path, DiscLayout* layout) {
  char id[4];
  while (ReadId(n, id)) {
    if (memcmp(id, "END!", 4) == 0) return 1;
    if (memcmp(id, "SINF", 4) == 0) {
      uint32_t size = Be32(n);
      if (int64_t(size) > n->Left() || !SkipForward(n->f, size)) return 0;
    } else if (memcmp(id, "ETNF", 4) == 0) {
      if (!ReadEtnf(n, path, layout)) return 0;
    } else {
      return 0;
    }
  }
  return 1;
}

// Opens the file and moves to the chunk the last four bytes point to.
int OpenChain(const char* path, NrgFile* n) {
  if (!IsRegularFile(path)) return 0;
  n->f = fopen(path, "rb");
  if (!n->f) return 0;
  n->size = -1;
  if (fseeko(n->f, 0, SEEK_END) == 0) n->size = ftello(n->f);
  uint32_t first;
  if (n->size < 4 || fseeko(n->f, -4, SEEK_END) != 0 || !ReadU32BE(n->f, &first) ||
      int64_t(first) >= n->size || fseeko(n->f, first, SEEK_SET) != 0) {
    fclose(n->f);
    return 0;
  }
  return 1;
}

int ReadChain(NrgFile* n, const char* path, DiscLayout* layout) {
  char id[4];
  if (!ReadId(n, id) || memcmp(id, "CUES", 4) != 0 || !ReadCues(n, path, layout)) return 0;
  if (!ReadId(n, id)) return 0;
  if (memcmp(id, "END!", 4) == 0) return 1;
  if (memcmp(id, "DAOI", 4) != 0 || !ReadDaoi(n, layout)) return 0;
  return ReadRest(n, path, layout);
}

}  // namespace

int ReadNrgFile(const char* path, DiscLayout* layout) {
  ResetLayout(layout, path);
  if (strlen(path) >= size_t(kMaxPathBytes)) return 0;
  NrgFile n;
  if (!OpenChain(path, &n)) return 0;
  int ok = ReadChain(&n, path, layout);
  fclose(n.f);
  return ok;
}

int NrgStartsWithTinf(const char* path) {
  NrgFile n;
  if (!OpenChain(path, &n)) return 0;
  char id[4];
  int tinf = ReadId(&n, id) && memcmp(id, "TINF", 4) == 0;
  fclose(n.f);
  return tinf;
}
