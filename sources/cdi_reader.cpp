// DiscJuggler CDI reader. The file holds the sectors of every session, then a
// descriptor of sessions and tracks that the last four bytes point to. Files
// of the later programs end in a version word and the descriptor's offset
// (counted back from the end from version 3.5 on) and have descriptors of
// their own; for the others five layouts are known (1-5), tried newest first.
// Sectors between sessions are not stored, and sectors smaller than 2352
// bytes take less room: `skipped` keeps the difference between a track's
// place in the file and start x 2352.
#include <cstring>
#include <vector>

#include "byte_io.h"
#include "disc_layout.h"

namespace {

struct CdiLayoutInfo {
  int markBytes;  // start mark length
  const uint8_t* mark;
  int headerExtra;  // bytes after the u16 track count in a session header
  int trailerBytes;
  // Field offsets after the name, as offset - L from the record's start.
  int pregap, length, mode, start, total, sizeCode, totalAgain, recordLength;
  int sizes[8];  // sector size by code (0: fails); codes 7 and above use sizes[7]
};

const uint8_t kMark1[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
const uint8_t kMark2[20] = {0,    0,    0, 0, 1, 0, 0,    0,    0xFF, 0xFF,
                            0xFF, 0xFF, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
const uint8_t kMark3[20] = {0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                            0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};

const CdiLayoutInfo kLayouts[6] = {
    {},
    {8, kMark1, 0, 12, 31, 35, 47, 63, 67, 92, 100, 120, {2048, 2336, 0, 2352, 0, 2448, 0, 0}},
    {20, kMark2, 2, 14, 43, 47, 59, 75, 79, 100, 108, 130, {2048, 2336, 2352, 2448, 2448, 2448, 2448, 2448}},
    {20, kMark3, 4, 12, 47, 51, 59, 75, 79, 100, 108, 132, {2048, 2336, 2352, 0, 2448, 0, 0, 0}},
    {20, kMark3, 4, 8, 50, 54, 64, 80, 84, 104, 113, 141, {2048, 2336, 2352, 0, 2448, 0, 0, 0}},
    {20, kMark3, 4, 7, 50, 54, 64, 80, 84, 104, 113, 150, {2048, 2336, 2352, 0, 2448, 0, 0, 0}},
};

constexpr int kMaxRecordBytes = 255 + 150;  // the longest record: L = 255 in layout 5

// Reads n bytes, zeros for what lies past the end.
void ReadOrZero(FILE* f, uint8_t* to, size_t n) {
  size_t got = fread(to, 1, n, f);
  memset(to + got, 0, n - got);
}

uint32_t U16(FILE* f) {
  uint8_t b[2];
  ReadOrZero(f, b, 2);
  return GetU16LE(b);
}

int KindOfMode(uint32_t mode) {
  switch (mode) {
    case 0:
      return kLayoutAudio;
    case 1:
      return kLayoutMode1;
    case 2:
      return kLayoutMode2;
    default:
      return 0;
  }
}

struct CdiWalk {
  int64_t previousEnd = 0;  // sector after the previous session's last track
  int64_t skipped = 0;      // bytes the file position lags behind start x 2352
};

// One track record. Result 1, or 0 when the layout does not fit.
int ReadTrackRecord(FILE* f, const CdiLayoutInfo& li, bool firstOfSession, const char* path, CdiWalk* w,
                    DiscLayout* layout, int64_t* lastStart, int64_t* lastTotal) {
  uint8_t r[kMaxRecordBytes];
  ReadOrZero(f, r, size_t(li.markBytes) + 5);
  if (memcmp(r, li.mark, size_t(li.markBytes)) != 0) return 0;
  int L = r[li.markBytes + 4];
  size_t head = size_t(li.markBytes) + 5;
  ReadOrZero(f, r + head, size_t(L + li.recordLength) - head);
  uint32_t pregap = GetU32LE(r + L + li.pregap), length = GetU32LE(r + L + li.length);
  uint32_t mode = GetU32LE(r + L + li.mode), start = GetU32LE(r + L + li.start);
  uint32_t total = GetU32LE(r + L + li.total), code = GetU32LE(r + L + li.sizeCode);
  uint32_t totalAgain = GetU32LE(r + L + li.totalAgain);

  if (layout->trackCount >= kMaxLayoutTracks) return 0;
  int kind = KindOfMode(mode);
  int sectorSize = li.sizes[code < 7 ? code : 7];
  if (kind == 0 || sectorSize == 0 || total != totalAgain || total == 0) return 0;
  LayoutTrack* t = &layout->tracks[layout->trackCount];
  t->number = layout->trackCount++;
  strcpy(t->filePath, path);
  t->kind = kind;
  t->sectorSize = uint32_t(sectorSize);
  if (firstOfSession) w->skipped += (int64_t(start) - w->previousEnd) * 2352;
  t->fileOffset = uint64_t(int64_t(start) * 2352 + int64_t(sectorSize) * pregap - w->skipped);
  t->start = int(int64_t(pregap) + start - 150);
  t->length = int(length);
  w->skipped += (2352 - int64_t(sectorSize)) * total;
  *lastStart = start;
  *lastTotal = total;
  return 1;
}

int ReadSessions(FILE* f, const CdiLayoutInfo& li, const char* path, DiscLayout* layout) {
  if (fseeko(f, -4, SEEK_END) != 0) return 0;
  uint8_t b[4];
  ReadOrZero(f, b, 4);
  if (fseeko(f, GetU32LE(b), SEEK_SET) != 0) return 0;
  int sessions = int16_t(U16(f));
  CdiWalk w;
  for (int s = 0; s < sessions; s++) {
    int tracks = int16_t(U16(f));
    uint8_t skip[16];
    ReadOrZero(f, skip, size_t(li.headerExtra));
    int64_t lastStart = 0, lastTotal = 0;
    for (int k = 0; k < tracks; k++)
      if (!ReadTrackRecord(f, li, k == 0, path, &w, layout, &lastStart, &lastTotal)) return 0;
    if (tracks > 0) w.previousEnd = lastStart + lastTotal;
    ReadOrZero(f, skip, size_t(li.trailerBytes));
  }
  return 1;
}

// ============================================================ versioned files

constexpr uint32_t kVersion2 = 0x80000004, kVersion3 = 0x80000005, kVersion35 = 0x80000006;
constexpr size_t kMaxDescriptorBytes = 1 << 20;  // 99 track records take well under 64 KiB
const uint8_t kTrackMark[10] = {0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};

// Little-endian fields of the descriptor in memory; a read past its end
// clears `ok` and gives 0.
struct Cursor {
  const uint8_t* p;
  size_t size, at = 0;
  bool ok = true;
  bool Skip(size_t n) {
    if (!ok || n > size - at) return ok = false;
    at += n;
    return true;
  }
  uint32_t U8() { return Skip(1) ? p[at - 1] : 0; }
  uint32_t U16() { return Skip(2) ? GetU16LE(p + at - 2) : 0; }
  uint32_t U32() { return Skip(4) ? GetU32LE(p + at - 4) : 0; }
};

int SectorSizeOfCode(uint32_t code) {
  switch (code) {
    case 0:
      return 2048;
    case 1:
      return 2336;
    case 2:
      return 2352;
    case 3:
      return 2368;  // with 16 bytes of Q sub-channel
    case 4:
      return 2448;  // with 96 bytes of R-W sub-channel
    default:
      return 0;
  }
}

// One track record of the later descriptors. *position is where the track's
// pregap begins in the file; the track's pregap and sectors follow in a row.
int ReadVersionedTrack(Cursor* c, bool version2, const char* path, int64_t dataEnd, int64_t* position,
                       DiscLayout* layout) {
  if (c->U32() != 0) c->Skip(8);
  for (int k = 0; k < 2; k++) {
    if (!c->Skip(sizeof kTrackMark) ||
        memcmp(c->p + c->at - sizeof kTrackMark, kTrackMark, sizeof kTrackMark) != 0)
      return 0;
  }
  c->Skip(4);
  c->Skip(c->U8());  // the file name
  c->Skip(19);
  if (c->U32() == 0x80000000) c->Skip(8);  // written by version 4
  c->Skip(2);
  uint32_t pregap = c->U32(), length = c->U32();
  c->Skip(6);
  uint32_t mode = c->U32();
  c->Skip(12);
  uint32_t start = c->U32();
  c->U32();  // total
  c->Skip(16);
  int sectorSize = SectorSizeOfCode(c->U32());
  c->Skip(29);
  if (!version2) {
    c->Skip(5);
    if (c->U32() == 0xFFFFFFFF) c->Skip(78);
  }
  int kind = KindOfMode(mode);
  if (!c->ok || kind == 0 || sectorSize == 0 || layout->trackCount >= kMaxLayoutTracks) return 0;
  const int64_t maxSectors = 100LL * 4500;  // more than any CD holds
  if (pregap > maxSectors || length > maxSectors || start > maxSectors) return 0;
  int64_t bytes = (int64_t(pregap) + length) * sectorSize;
  if (bytes > dataEnd - *position) return 0;  // the sectors must lie before the descriptor
  LayoutTrack* t = &layout->tracks[layout->trackCount];
  t->number = layout->trackCount++;
  strcpy(t->filePath, path);
  t->kind = kind;
  t->sectorSize = uint32_t(sectorSize);
  t->fileOffset = uint64_t(*position + int64_t(pregap) * sectorSize);
  t->start = int(int64_t(start) + pregap - 150);
  t->length = int(length);
  *position += bytes;
  return t->start >= 0;
}

int ReadVersionedDescriptor(FILE* f, int64_t descriptor, int64_t end, bool version2, const char* path,
                            DiscLayout* layout) {
  ResetLayout(layout, path);
  if (descriptor < 0 || descriptor >= end || fseeko(f, descriptor, SEEK_SET) != 0) return 0;
  std::vector<uint8_t> bytes(size_t(
      end - descriptor < int64_t(kMaxDescriptorBytes) ? end - descriptor : int64_t(kMaxDescriptorBytes)));
  if (fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) return 0;
  Cursor c{bytes.data(), bytes.size()};
  int sessions = int(c.U16());
  int64_t position = 0;
  for (int s = 0; s < sessions && c.ok; s++) {
    int tracks = int(c.U16());
    for (int k = 0; k < tracks; k++)
      if (!ReadVersionedTrack(&c, version2, path, descriptor, &position, layout)) return 0;
    c.Skip(version2 ? 12 : 13);
  }
  return c.ok && layout->trackCount > 0;
}

// Files that end in a version word. Result 1 or 0 when it decided; -1 when
// the file carries no version word and the five layouts must try it.
int ReadVersionedFile(const char* path, DiscLayout* layout) {
  if (!IsRegularFile(path)) return 0;
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  uint8_t tail[8];
  int64_t size = -1;
  if (fseeko(f, 0, SEEK_END) == 0) size = ftello(f);
  if (size < 8 || fseeko(f, -8, SEEK_END) != 0 || fread(tail, 1, 8, f) != 8) {
    fclose(f);
    return -1;
  }
  uint32_t version = GetU32LE(tail), offset = GetU32LE(tail + 4);
  int result = -1;
  if (version == kVersion35) {
    result = ReadVersionedDescriptor(f, size - int64_t(offset), size - 8, false, path, layout);
  } else if (version == kVersion2 || version == kVersion3) {
    result = ReadVersionedDescriptor(f, offset, size - 8, version == kVersion2, path, layout) ? 1 : -1;
  } else if ((version & 0xFFFFFF00u) == 0x80000000u) {
    char found[16];
    snprintf(found, sizeof found, "0x%08X", version);
    result = RefuseVersion(layout, found);
  }
  fclose(f);
  return result;
}

}  // namespace

int ReadCdiLayout(const char* path, DiscLayout* layout, int n) {
  ResetLayout(layout, path);
  if (n < 1 || n > 5 || strlen(path) >= size_t(kMaxPathBytes)) return 0;
  if (!IsRegularFile(path)) return 0;
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  int ok = ReadSessions(f, kLayouts[n], path, layout);
  fclose(f);
  return ok;
}

ReadResult ReadCdiFile(const char* path, DiscLayout* layout) {
  if (!IsRegularFile(path)) {
    ResetLayout(layout, path);
    return ReadResult::Unreadable;
  }
  int versioned = ReadVersionedFile(path, layout);
  if (versioned == 1) return ReadResult::Ok;
  if (versioned == 0) return RefusalResult(*layout);
  for (int n = 5; n >= 1; n--)
    if (ReadCdiLayout(path, layout, n)) return ReadResult::Ok;
  // No layout of the earlier versions fits the file.
  return ReadResult::NotThisFormat;
}
