// ISO 9660 probe (ECMA-119): finds the primary volume descriptor of a data
// image in sector 16 for 2048-, 2336- and 2352-byte blocks, and from the
// descriptors and what follows them the volume name, the length and the
// disc address of the image's first block (non-zero for an image cut from a
// later session, whose descriptors point at sectors beyond the file's start).
#include <cstring>

#include "byte_io.h"
#include "track_probes.h"

namespace {

struct Placement {
  int offset;  // of "CD001": 16 x blockSize + h + 1
  int blockSize;
  int h;         // user data start within a block
  int mode;      // sector mode, 0: from the first sector's header (default below)
  int fallback;  // mode when the header byte is neither 1 nor 2
};

const Placement kPlacements[] = {
    {32769, 2048, 0, 1, 1},  {37377, 2336, 0, 1, 1},  {37385, 2336, 8, 2, 2},
    {37649, 2352, 16, 0, 1}, {37657, 2352, 24, 0, 2},
};

struct Blocks {
  const uint8_t* data;
  int blockSize, h;
  const uint8_t* At(int k, int x) const { return data + size_t(k) * size_t(blockSize) + size_t(h + x); }
  uint32_t Le32(int k, int x) const { return GetU32LE(At(k, x)); }
  uint32_t Be32(int k, int x) const { return GetU32BE(At(k, x)); }
  int Type(int k) const { return *At(k, 0); }
};

void TakeVolumeId(const Blocks& b, char* id) {
  memcpy(id, b.At(16, 40), 32);
  id[32] = '\0';
  for (int i = 31; i >= 1 && id[i] == ' '; i--) id[i] = '\0';
}

// The lowest sector the primary descriptor refers to: its path tables.
uint32_t LowestPathTable(const Blocks& b) {
  uint32_t c = b.Le32(16, 140);
  uint32_t optionalL = b.Le32(16, 144), m = b.Be32(16, 148), optionalM = b.Be32(16, 152);
  if (optionalL != 0 && optionalL < c) c = optionalL;
  if (m < c) c = m;
  if (optionalM != 0 && optionalM < c) c = optionalM;
  return c;
}

// Walks the descriptors after the primary one; boot records may point lower
// (their catalogue). Result: the terminator's block, or -1 when not seen.
int WalkDescriptors(const Blocks& b, int blockCount, uint32_t* c) {
  for (int k = 17; k < blockCount; k++) {
    int type = b.Type(k);
    if (type == 0) {
      uint32_t catalogue = b.Le32(k, 71);
      if (catalogue != 0 && catalogue < *c) *c = catalogue;
    } else if (type == 255) {
      return k;
    }
  }
  return -1;
}

// The first block after the descriptors that a path table (first byte 1) or
// a directory (first record 34 bytes long) begins, read as the sector the
// descriptors point at, tells where the file stands on the disc.
int StartSector(const Blocks& b, int blockCount, int terminator, uint32_t c) {
  if (terminator < 0) return 0;
  for (int k = terminator + 1; k < blockCount; k++) {
    if (b.Type(k) == 1) return int(c - uint32_t(k));
    if (b.Type(k) == 34) return int(b.Le32(k, 2) - uint32_t(k));
  }
  return 0;
}

}  // namespace

int ProbeIsoBytes(const uint8_t* data, size_t size, int64_t fileSize, IsoProbe* probe) {
  // Zero past what was read, so that fields of a cut-short sector 16 read as 0.
  probe->buffer.assign(kIsoProbeBytes, 0);
  size_t n = size < size_t(kIsoProbeBytes) ? size : size_t(kIsoProbeBytes);
  if (n) memcpy(probe->buffer.data(), data, n);
  const uint8_t* buf = probe->buffer.data();

  const Placement* found = nullptr;
  for (const Placement& p : kPlacements) {
    if (size_t(p.offset) + 5 <= n && memcmp(buf + p.offset, "CD001", 5) == 0) {
      found = &p;
      break;
    }
  }
  if (!found) {
    probe->buffer.clear();
    return 0;
  }
  probe->blockSize = found->blockSize;
  probe->sectorMode = found->mode;
  if (found->mode == 0) probe->sectorMode = (buf[15] == 1 || buf[15] == 2) ? buf[15] : found->fallback;
  probe->blockCount = int(n / size_t(found->blockSize));
  probe->fileSize = fileSize;

  Blocks b{buf, found->blockSize, found->h};
  TakeVolumeId(b, probe->volumeId);
  uint32_t c = LowestPathTable(b);
  int terminator = WalkDescriptors(b, probe->blockCount, &c);
  probe->startSector = StartSector(b, probe->blockCount, terminator, c);
  probe->volumeSize = fileSize >= 0 ? int(fileSize / found->blockSize) : int(b.Le32(16, 80));
  return 1;
}

int ProbeIsoImage(const char* path, IsoProbe* probe) {
  probe->file = IsRegularFile(path) ? fopen(path, "rb") : nullptr;
  if (!probe->file) return 0;
  int64_t fileSize = -1;
  if (fseeko(probe->file, 0, SEEK_END) == 0) {
    fileSize = ftello(probe->file);
    fseeko(probe->file, 0, SEEK_SET);
  }
  std::vector<uint8_t> first(kIsoProbeBytes);
  size_t n = fread(first.data(), 1, first.size(), probe->file);
  if (!ProbeIsoBytes(first.data(), n, fileSize, probe)) {
    fclose(probe->file);
    probe->file = nullptr;
    return 0;
  }
  return 1;
}

int ReleaseIsoProbe(IsoProbe* probe) {
  if (probe->file) fclose(probe->file);
  probe->file = nullptr;
  probe->buffer.clear();
  probe->buffer.shrink_to_fit();
  return 1;
}
