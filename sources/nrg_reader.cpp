// Nero NRG reader: the sectors of the tracks, then a chain of chunks that the
// file's footer points to: "NER5" and a 64-bit offset (version 2), "NERO" and
// a 32-bit offset (version 1), or, in the oldest files, only the 32-bit
// offset. All numbers are big-endian.
//
// Disc-at-once sessions come as a cue chunk ("CUES": BCD MSF addresses,
// "CUEX": signed 32-bit LBAs) giving kinds and disc addresses, followed by a
// "DAOI"/"DAOX" chunk with each track's sector size, mode and place in the
// file. Track-at-once sessions come as "ETNF"/"ETN2" with every track's
// place, size, mode and start; their files do not store the 150-sector
// pregaps. Chunks that add nothing to the layout (CD-TEXT, media type,
// sessions, and any unknown one) are skipped by their size.
#include <cstring>
#include <vector>

#include "byte_io.h"
#include "disc_layout.h"

namespace {

constexpr uint32_t kMaxChunkBytes = 1 << 20;       // the chunks read hold at most a few hundred entries
constexpr int64_t kMaxDiscSectors = 100LL * 4500;  // more than any CD holds
constexpr int kLeadOutTrack = 0xAA;

struct NrgFile {
  FILE* f = nullptr;
  int64_t size = 0;
  int version = 0;       // 0 bare offset, 1 "NERO", 2 "NER5"
  int64_t first = 0;     // offset of the first chunk: the sectors lie before it
  int64_t chainEnd = 0;  // where the footer begins
};

// ============================================================ footer

// Finds the chain. Result 1, or 0 with the layout's refusal set when the
// footer names a version that is not read.
int OpenChain(const char* path, NrgFile* n, DiscLayout* layout) {
  if (!IsRegularFile(path)) return 0;
  n->f = fopen(path, "rb");
  if (!n->f) return 0;
  uint8_t tail[12] = {};
  if (fseeko(n->f, 0, SEEK_END) == 0) n->size = ftello(n->f);
  int64_t keep = n->size < 12 ? n->size : 12;
  if (n->size < 4 || fseeko(n->f, -keep, SEEK_END) != 0 ||
      fread(tail + 12 - keep, 1, size_t(keep), n->f) != size_t(keep)) {
    fclose(n->f);
    return 0;
  }
  if (n->size >= 12 && memcmp(tail, "NER5", 4) == 0) {
    n->version = 2;
    uint64_t first = GetU64BE(tail + 4);
    n->first = first > uint64_t(n->size) ? n->size : int64_t(first);
    n->chainEnd = n->size - 12;
  } else if (n->size >= 8 && memcmp(tail + 4, "NERO", 4) == 0) {
    n->version = 1;
    n->first = GetU32BE(tail + 8);
    n->chainEnd = n->size - 8;
  } else if ((n->size >= 12 && memcmp(tail, "NER", 3) == 0) ||
             (n->size >= 8 && memcmp(tail + 4, "NER", 3) == 0)) {
    const uint8_t* id = memcmp(tail, "NER", 3) == 0 ? tail : tail + 4;
    char found[8];
    snprintf(found, sizeof found, "NER%c", id[3] >= 0x20 && id[3] < 0x7F ? id[3] : '?');
    fclose(n->f);
    return layout ? RefuseVersion(layout, found) : 0;
  } else {
    n->first = GetU32BE(tail + 8);
    n->chainEnd = n->size - 4;
  }
  if (n->first >= n->chainEnd || fseeko(n->f, n->first, SEEK_SET) != 0) {
    fclose(n->f);
    return 0;
  }
  return 1;
}

// ============================================================ chunks

struct CueEntry {
  int control, track, index;  // track: 0 lead-in, 1-99, 0xAA lead-out
  int64_t sector;             // disc sector (no 150-sector offset)
};

struct DaoEntry {
  uint32_t sectorSize;
  int mode;
  uint64_t index1;  // byte offset of the track's index-1 sector
};

struct TaoEntry {
  uint64_t offset, bytes;
  int mode;
  int64_t start;  // as the file counts it: without the earlier tracks' pregaps
};

// What one session chunk described, in file order.
struct Group {
  bool tao = false;
  bool hasDao = false;
  std::vector<CueEntry> cues;
  std::vector<DaoEntry> daos;
  std::vector<TaoEntry> taos;
};

int FromBcd(int x) {
  return (x >> 4) * 10 + (x & 15);
}

int ReadCues(const std::vector<uint8_t>& b, bool extended, Group* g) {
  for (size_t at = 0; at + 8 <= b.size(); at += 8) {
    const uint8_t* e = b.data() + at;
    CueEntry c{e[0], e[1] == kLeadOutTrack ? kLeadOutTrack : FromBcd(e[1]), e[2], 0};
    if (extended)
      c.sector = int32_t(GetU32BE(e + 4));
    else
      c.sector = int64_t(FromBcd(e[5])) * 4500 + FromBcd(e[6]) * 75 + FromBcd(e[7]) - 150;
    if (c.sector < -150 || c.sector > kMaxDiscSectors) return 0;
    g->cues.push_back(c);
  }
  return 1;
}

// DAOI / DAOX: a 22-byte header (its own length, UPC, TOC type, first and
// last track), then 30- or 42-byte entries: ISRC, sector size, mode, three
// bytes, and the offsets of index 0, index 1 and the end (32 or 64 bits).
int ReadDao(const std::vector<uint8_t>& b, bool extended, Group* g) {
  const size_t entryBytes = extended ? 42 : 30;
  if (b.size() < 22) return 0;
  size_t length = GetU32BE(b.data());
  if (length > b.size() || length < 22) length = b.size();
  for (size_t at = 22; at + entryBytes <= length; at += entryBytes) {
    const uint8_t* e = b.data() + at;
    DaoEntry d{GetU16BE(e + 12), e[14], extended ? GetU64BE(e + 26) : GetU32BE(e + 22)};
    g->daos.push_back(d);
  }
  g->hasDao = true;
  return 1;
}

// ETNF / ETN2: 20-byte entries (32-bit offset, length, mode, start, reserved)
// or 32-byte ones (64-bit offset and length, then mode, start, reserved).
int ReadTao(const std::vector<uint8_t>& b, bool extended, Group* g) {
  const size_t entryBytes = extended ? 32 : 20;
  for (size_t at = 0; at + entryBytes <= b.size(); at += entryBytes) {
    const uint8_t* e = b.data() + at;
    TaoEntry t;
    if (extended)
      t = {GetU64BE(e), GetU64BE(e + 8), int(GetU32BE(e + 16)), int64_t(GetU32BE(e + 20))};
    else
      t = {GetU32BE(e), GetU32BE(e + 4), int(GetU32BE(e + 8)), int64_t(GetU32BE(e + 12))};
    g->taos.push_back(t);
  }
  g->tao = true;
  return 1;
}

// Walks the chain up to "END!" or the footer.
int ReadChunks(NrgFile* n, std::vector<Group>* groups) {
  int64_t at = n->first;
  while (at + 4 <= n->chainEnd) {
    uint8_t head[8];
    if (fread(head, 1, 4, n->f) != 4) return 0;
    if (memcmp(head, "END!", 4) == 0) return 1;
    if (memcmp(head, "TINF", 4) == 0) return 0;  // the track-at-once form the caller packs as a plain file
    if (at + 8 > n->chainEnd || fread(head + 4, 1, 4, n->f) != 4) return 0;
    uint32_t size = GetU32BE(head + 4);
    at += 8;
    if (int64_t(size) > n->chainEnd - at) return 0;
    struct Known {
      const char* id;
      int (*read)(const std::vector<uint8_t>&, bool, Group*);
      bool extended, newGroup;
    };
    static const Known kKnown[] = {
        {"CUES", ReadCues, false, true}, {"CUEX", ReadCues, true, true}, {"DAOI", ReadDao, false, false},
        {"DAOX", ReadDao, true, false},  {"ETNF", ReadTao, false, true}, {"ETN2", ReadTao, true, true},
    };
    const Known* known = nullptr;
    for (const Known& k : kKnown)
      if (memcmp(head, k.id, 4) == 0) known = &k;
    if (!known) {
      if (fseeko(n->f, size, SEEK_CUR) != 0) return 0;
    } else {
      if (size > kMaxChunkBytes) return 0;
      std::vector<uint8_t> body(size);
      if (fread(body.data(), 1, size, n->f) != size) return 0;
      if (known->newGroup) {
        groups->emplace_back();
      } else if (groups->empty() || groups->back().tao || groups->back().hasDao) {
        return 0;  // a DAO chunk belongs to the cue chunk before it
      }
      if (!known->read(body, known->extended, &groups->back())) return 0;
    }
    at += size;
  }
  return 1;
}

// ============================================================ tracks

struct ModeInfo {
  int kind;  // 0: not a mode
  uint32_t sectorSize;
};

// Mode codes of the DAO and TAO entries.
ModeInfo ModeOf(int mode) {
  switch (mode) {
    case 0x00:
      return {kLayoutMode1, 2048};
    case 0x02:
      return {kLayoutMode2, 2048};
    case 0x03:
      return {kLayoutMode2, 2336};
    case 0x05:
      return {kLayoutMode1, 2352};
    case 0x06:
      return {kLayoutMode2, 2352};
    case 0x07:
      return {kLayoutAudio, 2352};
    case 0x0F:
      return {kLayoutMode1, 2448};
    case 0x10:
      return {kLayoutMode2, 2448};
    case 0x11:
      return {kLayoutAudio, 2448};
    default:
      return {0, 0};
  }
}

LayoutTrack* NewTrack(DiscLayout* layout, const char* path) {
  if (layout->trackCount >= kMaxLayoutTracks) return nullptr;
  LayoutTrack* t = &layout->tracks[layout->trackCount];
  t->number = layout->trackCount++;
  strcpy(t->filePath, path);
  return t;
}

// A disc-at-once session: a track at each index-1 entry; the next track's
// index 0 (or 1) or the lead-out ends it.
int DaoTracks(const Group& g, const char* path, DiscLayout* layout) {
  int first = layout->trackCount;
  LayoutTrack* open = nullptr;  // the track whose end is not known yet
  int openTrack = 0;            // its number on the disc
  for (const CueEntry& c : g.cues) {
    if (c.track == 0 || c.index > 1) continue;
    if (open && (c.track == kLeadOutTrack || c.index == 0 || c.track != openTrack)) {
      open->length = int(c.sector - open->start);
      open = nullptr;
    }
    if (c.track == kLeadOutTrack || c.index != 1) continue;
    if ((c.control & 0x0F) != 1) return 0;  // an address entry of another kind: not a track
    LayoutTrack* t = NewTrack(layout, path);
    if (!t) return 0;
    // Bit 0x40 of the control nibble marks data; the mode says which.
    t->kind = !(c.control & 0x40) ? kLayoutAudio : (c.control & 0xF0) == 0x60 ? kLayoutMode2 : kLayoutMode1;
    t->sectorSize = 2352;
    t->start = int(c.sector);
    t->fileOffset = uint64_t((c.sector + 150) * 2352);
    open = t;
    openTrack = c.track;
  }
  if (!g.hasDao) return 1;
  for (size_t k = 0; k < g.daos.size() && first + int(k) < layout->trackCount; k++) {
    LayoutTrack* t = &layout->tracks[first + int(k)];
    const DaoEntry& d = g.daos[k];
    if (d.sectorSize != 2048 && d.sectorSize != 2336 && d.sectorSize != 2352 && d.sectorSize != 2448)
      return 0;
    t->sectorSize = d.sectorSize;
    t->fileOffset = d.index1;
    ModeInfo m = ModeOf(d.mode);
    if (t->kind != kLayoutAudio && m.kind != 0 && m.kind != kLayoutAudio) t->kind = m.kind;
  }
  return 1;
}

// A track-at-once session. The files count each track's start without the
// 150-sector pregaps, which are not stored: on the disc each track begins
// 150 sectors later than the file's count for every track before it.
int TaoTracks(const Group& g, const char* path, int* taoBefore, DiscLayout* layout) {
  for (const TaoEntry& e : g.taos) {
    ModeInfo m = ModeOf(e.mode);
    if (m.kind == 0) return 0;
    LayoutTrack* t = NewTrack(layout, path);
    if (!t) return 0;
    t->kind = m.kind;
    t->sectorSize = m.sectorSize;
    t->fileOffset = e.offset;
    int64_t start = e.start + 150LL * *taoBefore, length = int64_t(e.bytes / m.sectorSize);
    if (start > kMaxDiscSectors || length > kMaxDiscSectors) return 0;
    t->start = int(start);
    t->length = int(length);
    ++*taoBefore;
  }
  return 1;
}

// Every track's sectors must lie before the chain. Files of the oldest form
// carry no footer mark to tell them from other data and are taken as they
// come.
int TracksInFile(const NrgFile& n, const DiscLayout* layout) {
  for (int i = 0; i < layout->trackCount; i++) {
    const LayoutTrack& t = layout->tracks[i];
    if (t.length < 0) return 0;
    if (n.version == 0) continue;
    if (t.fileOffset > uint64_t(n.first) ||
        uint64_t(t.length) * t.sectorSize > uint64_t(n.first) - t.fileOffset)
      return 0;
  }
  return 1;
}

int ReadChain(NrgFile* n, const char* path, DiscLayout* layout) {
  std::vector<Group> groups;
  if (!ReadChunks(n, &groups)) return 0;
  int taoBefore = 0;
  for (const Group& g : groups) {
    if (g.tao ? !TaoTracks(g, path, &taoBefore, layout) : !DaoTracks(g, path, layout)) return 0;
  }
  return layout->trackCount > 0 && TracksInFile(*n, layout);
}

}  // namespace

ReadResult ReadNrgFile(const char* path, DiscLayout* layout) {
  ResetLayout(layout, path);
  if (strlen(path) >= size_t(kMaxPathBytes) || !IsRegularFile(path)) return ReadResult::Unreadable;
  NrgFile n;
  // Without a footer's chain the file is another format (or another version).
  if (!OpenChain(path, &n, layout))
    return layout->refusal == kRefusedVersion ? ReadResult::UnsupportedVersion : ReadResult::NotThisFormat;
  int ok = ReadChain(&n, path, layout);
  fclose(n.f);
  return ok ? ReadResult::Ok : RefusalResult(*layout);
}

int NrgStartsWithTinf(const char* path) {
  NrgFile n;
  if (!OpenChain(path, &n, nullptr)) return 0;
  char id[4];
  int tinf = fread(id, 1, 4, n.f) == 4 && memcmp(id, "TINF", 4) == 0;
  fclose(n.f);
  return tinf;
}
