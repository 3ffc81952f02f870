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
#include "sector_synthesis.h"
#include "sheet_audio.h"
#include "sheet_files.h"
#include "cd_sectors.h"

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

LayoutSectors::LayoutSectors(const DiscLayout& layout, std::unique_ptr<DiscImage> table)
    : layout_(layout), table_(std::move(table)), mode1_(std::make_unique<Mode1Maker>()) {
  bool kept = false;
  for (int i = 0; i < layout_.trackCount; i++) kept = kept || layout_.tracks[i].pregapStored > 0;
  if (kept) {
    // The gaps as a disc of their own: a gap's sectors take the addresses
    // before its track's.
    auto gaps = std::make_unique<DiscLayout>();
    gaps->imagePath = layout_.imagePath;
    gaps->trackCount = layout_.trackCount;
    for (int i = 0; i < layout_.trackCount; i++) {
      LayoutTrack& g = gaps->tracks[i];
      const LayoutTrack& L = layout_.tracks[i];
      g = LayoutTrack{};
      g.number = i;
      g.kind = kLayoutAudio;
      g.sectorSize = L.sectorSize;
      g.start = L.start - L.pregapStored;
      SetTrackPieces(gaps.get(), i, TrackGapPieces(layout_, i));
    }
    // Read through ReadSectors only: no track table of its own.
    gaps_ = std::make_unique<LayoutSectors>(*gaps, std::make_unique<DiscImage>());
  }
  for (int i = 0; i < layout_.trackCount; i++) {
    const LayoutTrack& L = layout_.tracks[i];
    auto t = std::make_unique<Track>();
    t->together = L.coding != kCodingRaw || TrackPieces(layout_, i).size() > 1;
    if (!t->together) {
      t->fd = open(L.filePath, O_RDONLY | O_CLOEXEC);
      t->base = int64_t(L.fileOffset);
      t->swap = L.bigEndianSamples != 0;
      t->mode = L.kind == kLayoutAudio ? 0 : DataMode(t->fd, L);
    } else if (L.kind != kLayoutAudio) {  // told by its first stretch
      int first = open(L.filePath, O_RDONLY | O_CLOEXEC);
      t->mode = DataMode(first, L);
      if (first >= 0) close(first);
    }
    tracks_.push_back(std::move(t));
  }
}

LayoutSectors::~LayoutSectors() {
  for (auto& t : tracks_)
    if (t->fd >= 0) close(t->fd);
}

// One stretch of a track appended to fd in the track's sector size: raw
// sectors as stored (big-endian samples turned round), decoded audio with
// any sub-channel room left zero, silence as zeros. *written: its bytes;
// false when the stretch ends early or cannot be had.
bool LayoutSectors::AppendPiece(const LayoutTrack& L, const LayoutPiece& q, int fd, int64_t* written) {
  const int64_t size = L.sectorSize;
  std::vector<uint8_t> buffer(static_cast<size_t>(16 * size));
  *written = 0;
  if (q.coding != kCodingRaw) {
    std::vector<uint8_t> sector(static_cast<size_t>(size));
    size_t filled = 0;
    bool ok = true;
    std::lock_guard<std::mutex> one(audioDecoding_);
    int64_t got = audio_.Read(q.filePath, q.coding, int64_t(q.fileOffset), q.sectors * kSector,
                              [&](const uint8_t* pcm, size_t n) {
                                while (n > 0 && ok) {
                                  size_t take = std::min(n, size_t(kSector) - filled);
                                  memcpy(sector.data() + filled, pcm, take);
                                  filled += take, pcm += take, n -= take;
                                  if (filled < size_t(kSector)) break;
                                  ok = WriteAll(fd, sector.data(), sector.size()) == 1;
                                  *written += size;
                                  filled = 0;
                                }
                                return ok;
                              });
    // An MP3's last sector is filled up with silence, and so is one that a
    // FLAC or Ogg file ends inside of.
    if (ok && got >= 0 && filled > 0 && (q.coding == kCodingMp3 || kSector - int64_t(filled) == q.padBytes) &&
        *written + size == q.sectors * size) {
      memset(sector.data() + filled, 0, sector.size() - filled);
      ok = WriteAll(fd, sector.data(), sector.size()) == 1;
      *written += size;
    }
    return ok && got >= 0 && *written == q.sectors * size;
  }
  int in = q.filePath.empty() ? -1 : open(q.filePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (!q.filePath.empty() && in < 0) return false;
  bool ok = true;
  for (int64_t done = 0; ok && done < q.sectors; done += 16) {
    int64_t n = std::min<int64_t>(16, q.sectors - done), bytes = n * size;
    int64_t got = bytes;
    if (in >= 0) {
      // The last sector of a file that ends inside it is filled up.
      const int64_t filling = done + n == q.sectors ? q.padBytes : 0;
      got = PreadAll(in, buffer.data(), bytes - filling, int64_t(q.fileOffset) + done * size);
      if (filling > 0 && got == bytes - filling) {
        memset(buffer.data() + got, 0, size_t(filling));
        got = bytes;
      }
      got = got < 0 ? 0 : got - got % size;
    } else {
      memset(buffer.data(), 0, size_t(bytes));
    }
    if (q.bigEndianSamples)
      for (int64_t k = 0; k < got / size; k++)
        for (int64_t b = 0; b < kSector; b += 2)
          std::swap(buffer[size_t(k * size + b)], buffer[size_t(k * size + b + 1)]);
    ok = got > 0 && WriteAll(fd, buffer.data(), size_t(got)) == 1;
    *written += ok ? got : 0;
    ok = ok && got == bytes;
  }
  if (in >= 0) close(in);
  return ok;
}

// A track of several stretches, or of a coded file, is put together once
// into a temporary file that takes no name (it goes when the disc is
// closed); a stretch that ends early ends it there.
bool LayoutSectors::PutTogether(int track, Track* t) {
  std::lock_guard<std::mutex> hold(t->decoding);
  if (t->available >= 0) return t->fd >= 0;
  t->available = 0;
  FILE* together = tmpfile();
  if (!together) return false;
  const int fd = fileno(together);
  bool whole = true;
  for (const LayoutPiece& q : TrackPieces(layout_, track)) {
    int64_t written = 0;
    whole = AppendPiece(layout_.tracks[track], q, fd, &written);
    t->available += written;
    if (!whole) break;
  }
  if (whole || t->available > 0) t->fd = dup(fd);
  fclose(together);
  t->base = 0;
  return t->fd >= 0;
}

// Stored sectors of a track into 2352-byte ones.
void LayoutSectors::Shape(const LayoutTrack& L, const uint8_t* stored, int64_t first, int64_t count,
                          uint8_t* out) const {
  const int64_t size = L.sectorSize;
  const int mode = tracks_[size_t(L.number)]->mode;
  const bool swap = tracks_[size_t(L.number)]->swap;
  if (size == 2048) return mode1_->Make(out, stored, size_t(count), uint32_t(int64_t(L.start) + first));
  for (int64_t i = 0; i < count; i++) {
    const uint8_t* in = stored + i * size;
    uint8_t* sector = out + i * kSector;
    const uint32_t block = uint32_t(int64_t(L.start) + first + i);
    if (size == 2336) {
      BuildSectorHead(sector, block, mode);
      memcpy(sector + kSectorHeadBytes, in, 2336);
    } else {
      memmove(sector, in, kSector);  // in and sector are the same place when nothing is dropped
      if (swap)
        for (int64_t b = 0; b < kSector; b += 2) std::swap(sector[b], sector[b + 1]);
    }
  }
}

bool LayoutSectors::Read(int track, int64_t first, int64_t count, uint8_t* out, ReadFault* fault) {
  int64_t failed = 0;
  Fault why = Fault::None;
  *fault = {};
  if (ReadSectors(track, first, count, out, &failed, &why)) return true;
  *fault = {why == Fault::Short ? ReadFault::Why::SourceShort : ReadFault::Why::SourceUnreadable, failed};
  return false;
}

bool LayoutSectors::ReadSectors(int track, int64_t first, int64_t count, uint8_t* out, int64_t* failed,
                                Fault* why) {
  const LayoutTrack& L = layout_.tracks[track];
  Track* t = tracks_[size_t(track)].get();
  *why = Fault::None;
  if (first < 0) {  // the kept pregap first
    const int64_t stored = L.pregapStored, n = std::min(count, -first);
    if (!gaps_ || -first > stored) {
      *failed = first;
      *why = Fault::Unreadable;
      return false;
    }
    if (!gaps_->ReadSectors(track, stored + first, n, out, failed, why)) {
      *failed -= stored;
      return false;
    }
    if (n == count) return true;
    first += n, count -= n, out += n * kSector;
  }
  if (t->together && !PutTogether(track, t)) {
    *failed = first;
    *why = Fault::Unreadable;
    return false;
  }
  const int64_t size = L.sectorSize;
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
    // A file that ends inside the track's last sector: only its bytes are
    // read, the rest is silence.
    const int64_t filling = !t->together && L.padBytes > 0 && inTrack > 0 && first + inTrack == L.length
                                ? int64_t(L.padBytes)
                                : 0;
    got = PreadAll(t->fd, into, inTrack * size - filling, t->base + first * size);
    if (filling > 0 && got == inTrack * size - filling) {
      memset(into + got, 0, size_t(filling));
      got += filling;
    }
    if (t->together && got > 0) got = std::clamp<int64_t>(t->available - first * size, 0, got);
    if (got > 0) Shape(L, into, first, got / size, out);
  }
  const int64_t whole = got < 0 ? 0 : got / size;
  if (whole == count) return true;
  *failed = first + whole;
  *why = got < 0 ? Fault::Unreadable : Fault::Short;
  return false;
}
