// A disc image's sectors from its layout (see layout_sectors.h). Every read
// is a pread of the stored sectors, shaped into 2352-byte ones after it.
#include "layout_sectors.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "byte_io.h"
#include "flac_decoding.h"
#include "sector_synthesis.h"
#include "sheet_files.h"
#include "track_sectors.h"

namespace {

constexpr int64_t kSector = kCdSectorBytes;

// Bytes read from `offset` until `size` or the end of the file; -1 after an
// error of the file.
int64_t PreadAll(int fd, uint8_t* out, int64_t size, int64_t offset) {
  int64_t got = 0;
  while (got < size) {
    ssize_t n = pread(fd, out + got, size_t(size - got), off_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += n;
  }
  return got;
}

// The mode byte of a stored raw data sector; the layout's kind when it
// holds none.
int DataMode(int fd, const LayoutTrack& L) {
  const int byKind = L.kind == kLayoutMode1 ? 1 : 2;
  if (L.sectorSize == 2048) return 1;
  if (L.sectorSize < kSector || L.length <= 0 || fd < 0) return byKind;
  uint8_t head[16];
  if (PreadAll(fd, head, sizeof head, int64_t(L.fileOffset)) != int64_t(sizeof head)) return byKind;
  return head[15] == 1 || head[15] == 2 ? head[15] : byKind;
}

}  // namespace

LayoutSectors::LayoutSectors(const DiscLayout& layout) : layout_(layout) {
  for (int i = 0; i < layout_.trackCount; i++) {
    const LayoutTrack& L = layout_.tracks[i];
    auto t = std::make_unique<Track>();
    if (L.coding == kCodingRaw) {
      t->fd = open(L.filePath, O_RDONLY | O_CLOEXEC);
      t->base = int64_t(L.fileOffset);
    }
    t->mode = L.kind == kLayoutAudio ? 0 : DataMode(t->fd, L);
    tracks_.push_back(std::move(t));
  }
}

LayoutSectors::~LayoutSectors() {
  for (auto& t : tracks_)
    if (t->fd >= 0) close(t->fd);
}

// A FLAC track is decoded once, into a temporary file that takes no name
// (it goes when the disc is closed).
bool LayoutSectors::DecodeFlac(int track, Track* t) {
  std::lock_guard<std::mutex> hold(t->decoding);
  if (t->available >= 0) return t->fd >= 0;
  t->available = 0;
  const LayoutTrack& L = layout_.tracks[track];
  FILE* pcm = tmpfile();
  if (!pcm) return false;
  const int fd = fileno(pcm);
  int64_t got = DecodeFlacToCdAudio(L.filePath, int64_t(L.fileOffset), int64_t(L.length) * kSector,
                                    [fd](const uint8_t* data, size_t size) { return WriteAll(fd, data, size) == 1; });
  if (got >= 0) t->fd = dup(fd);
  fclose(pcm);
  t->available = std::max<int64_t>(got, 0);
  t->base = 0;
  return t->fd >= 0;
}

// Stored sectors of a track into 2352-byte ones.
void LayoutSectors::Shape(const LayoutTrack& L, const uint8_t* stored, int64_t first, int64_t count,
                          uint8_t* out) const {
  const int64_t size = L.coding == kCodingFlac ? kSector : int64_t(L.sectorSize);
  const int mode = tracks_[size_t(L.number)]->mode;
  for (int64_t i = 0; i < count; i++) {
    const uint8_t* in = stored + i * size;
    uint8_t* sector = out + i * kSector;
    const uint32_t block = uint32_t(int64_t(L.start) + first + i);
    if (size == 2048) {
      Mode1Sector(sector, in, block);
    } else if (size == 2336) {
      BuildSectorHead(sector, block, mode);
      memcpy(sector + kSectorHeadBytes, in, 2336);
    } else {
      memmove(sector, in, kSector);  // in and sector are the same place when nothing is dropped
      if (L.bigEndianSamples)
        for (int64_t b = 0; b < kSector; b += 2) std::swap(sector[b], sector[b + 1]);
    }
  }
}

bool LayoutSectors::Read(int track, int64_t first, int64_t count, uint8_t* out, int64_t* failed, Fault* why) {
  const LayoutTrack& L = layout_.tracks[track];
  Track* t = tracks_[size_t(track)].get();
  *why = Fault::None;
  if (L.coding == kCodingFlac && !DecodeFlac(track, t)) {
    *failed = first;
    *why = Fault::Unreadable;
    return false;
  }
  const int64_t size = L.coding == kCodingFlac ? kSector : int64_t(L.sectorSize);
  // Sectors past the track's length are none of its own: they count as missing.
  const int64_t inTrack = std::clamp<int64_t>(int64_t(L.length) - first, 0, count);
  int64_t got = -1;
  if (t->fd >= 0) {
    // Stored sectors of 2352 bytes go straight where they are wanted.
    thread_local std::vector<uint8_t> stored;
    uint8_t* into = out;
    if (size != kSector) {
      stored.resize(size_t(inTrack * size));
      into = stored.data();
    }
    got = PreadAll(t->fd, into, inTrack * size, t->base + first * size);
    if (L.coding == kCodingFlac && got > 0) got = std::clamp<int64_t>(t->available - first * size, 0, got);
    if (got > 0) Shape(L, into, first, got / size, out);
  }
  const int64_t whole = got < 0 ? 0 : got / size;
  if (whole == count) return true;
  *failed = first + whole;
  *why = got < 0 ? Fault::Unreadable : Fault::Short;
  return false;
}
