// MDS/MDF reader: a descriptor (".mds") beside the data file (".mdf") that
// holds the sectors. The descriptor, little-endian throughout:
//   header (88 bytes): "MEDIA DESCRIPTOR", version (major, minor byte),
//     medium type (u16 at 0x12), session count (u16 at 0x14), offset of the
//     session blocks (u32 at 0x50);
//   session block (24 bytes): first and last sector (s32), number (u16),
//     table entries (u8 at 0x0A), entries that are not tracks (u8), first
//     and last track (u16), offset of the session's table entries (u32 at 0x14);
//   table entry (80 bytes): mode (u8; low nibble 9 audio, A mode 1, B-D mode
//     2), sub-channel (u8; 8 = 96 interleaved bytes per sector), ADR/control,
//     track, point (1-99 a track, 0xA0 and up the disc's own entries), MSF,
//     offset of the extra block (u32 at 0x0C), sector size (u16 at 0x10),
//     start sector (u32 at 0x24), offset in the data file (u64 at 0x28),
//     file count (u32 at 0x30), offset of the footer (u32 at 0x34);
//   extra block (8 bytes): pregap and length in sectors;
//   footer (16 bytes): offset of the file name (u32), 1 when the name is in
//     UTF-16 (u32); the name "*.mdf" stands for the descriptor's own name.
#include <cstring>
#include <string>
#include <vector>

#include "byte_io.h"
#include "disc_layout.h"
#include "file_lookup.h"
#include "path_utils.h"

namespace {

constexpr int64_t kMaxDescriptorBytes = 1 << 20;  // 99 tracks take a few KiB
constexpr size_t kHeaderBytes = 0x58, kSessionBytes = 24, kEntryBytes = 80;
constexpr int64_t kMaxDiscSectors = 100LL * 4500;

struct Mds {
  const std::vector<uint8_t>& b;
  const char* path;
  bool Has(uint64_t at, uint64_t n) const { return at <= b.size() && n <= b.size() - at; }
};

int KindOfMode(int mode, int control) {
  switch (mode & 0x0F) {
    case 0x9:
      return kLayoutAudio;
    case 0xA:
      return kLayoutMode1;
    case 0xB:
    case 0xC:
    case 0xD:
      return kLayoutMode2;
    default:
      return (control & 0x04) ? kLayoutMode1 : 0;
  }
}

// The data file a footer names, beside the descriptor.
std::string DataFileOf(const Mds& m, uint32_t footer) {
  std::string name;
  if (footer == 0 || !m.Has(footer, 16)) {
    name = "*.mdf";
  } else {
    uint32_t at = GetU32LE(m.b.data() + footer);
    bool wide = GetU32LE(m.b.data() + footer + 4) != 0;
    for (size_t i = at; m.Has(i, wide ? 2 : 1); i += wide ? 2 : 1) {
      uint32_t c = wide ? GetU16LE(m.b.data() + i) : m.b[i];
      if (c == 0) break;
      if (c > 0x7F) return "";  // names beyond ASCII are not matched to our files
      name += char(c);
      if (name.size() >= size_t(kMaxPathBytes)) return "";
    }
  }
  if (name.empty()) return "";
  if (name[0] == '*') name = FileNameCopy(ReplaceExtension(m.path, name.substr(1).c_str()).c_str());
  return FindInFolder(FolderOf(m.path), FileNamePartAnySeparator(name.c_str()));
}

int ReadEntry(const Mds& m, const uint8_t* e, DiscLayout* layout) {
  int point = e[4];
  if (point == 0 || point > 99) return 1;  // the disc's own entries
  uint32_t extra = GetU32LE(e + 0x0C);
  if (!m.Has(extra, 8) || extra == 0) return 0;
  uint32_t length = GetU32LE(m.b.data() + extra + 4);
  uint32_t sectorSize = GetU16LE(e + 0x10);
  uint32_t start = GetU32LE(e + 0x24);
  uint64_t offset = GetU64LE(e + 0x28);
  int kind = KindOfMode(e[0], e[2]);
  bool subChannel = e[1] != 0;
  if (kind == 0 || layout->trackCount >= kMaxLayoutTracks || start > kMaxDiscSectors ||
      length > kMaxDiscSectors)
    return 0;
  if (subChannel ? sectorSize != 2448 : (sectorSize != 2048 && sectorSize != 2336 && sectorSize != 2352))
    return 0;
  std::string file = DataFileOf(m, GetU32LE(e + 0x34));
  if (file.empty() || file.size() >= size_t(kMaxPathBytes)) return 0;
  int64_t size = FileSize(file.c_str());
  if (offset > uint64_t(size) || uint64_t(length) * sectorSize > uint64_t(size) - offset) return 0;
  LayoutTrack* t = &layout->tracks[layout->trackCount];
  t->number = layout->trackCount++;
  memcpy(t->filePath, file.c_str(), file.size() + 1);
  t->kind = kind;
  t->sectorSize = sectorSize;
  t->fileOffset = offset;
  t->start = int(start);
  t->length = int(length);
  return 1;
}

int ReadSessions(const Mds& m, DiscLayout* layout) {
  const uint8_t* h = m.b.data();
  int major = h[0x10], minor = h[0x11];
  if (major != 1) {
    char found[16];
    snprintf(found, sizeof found, "%d.%d", major, minor);
    return RefuseVersion(layout, found);
  }
  if (GetU16LE(h + 0x12) >= 0x10) return 0;  // a DVD: no CD tracks
  uint32_t sessions = GetU16LE(h + 0x14), at = GetU32LE(h + 0x50);
  if (!m.Has(at, uint64_t(sessions) * kSessionBytes)) return 0;
  for (uint32_t s = 0; s < sessions; s++) {
    const uint8_t* block = h + at + s * kSessionBytes;
    uint32_t entries = block[0x0A], table = GetU32LE(block + 0x14);
    if (!m.Has(table, uint64_t(entries) * kEntryBytes)) return 0;
    for (uint32_t k = 0; k < entries; k++)
      if (!ReadEntry(m, h + table + k * kEntryBytes, layout)) return 0;
  }
  // Tracks must come in the order of the disc.
  for (int i = 1; i < layout->trackCount; i++)
    if (layout->tracks[i].start < layout->tracks[i - 1].start + layout->tracks[i - 1].length) return 0;
  return layout->trackCount > 0;
}

}  // namespace

ReadResult ReadMdsFile(const char* path, DiscLayout* layout) {
  ResetLayout(layout, path);
  if (!IsRegularFile(path)) return ReadResult::Unreadable;
  int64_t size = FileSize(path);
  if (size < int64_t(kHeaderBytes) || size > kMaxDescriptorBytes) return ReadResult::NotThisFormat;
  FILE* f = fopen(path, "rb");
  if (!f) return ReadResult::Unreadable;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  size_t got = fread(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  if (got != bytes.size()) return ReadResult::Unreadable;
  if (memcmp(bytes.data(), "MEDIA DESCRIPTOR", 16) != 0) return ReadResult::NotThisFormat;
  Mds m{bytes, path};
  return ReadSessions(m, layout) ? ReadResult::Ok : RefusalResult(*layout);
}
