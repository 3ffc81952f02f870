// Random access to an image's data streams (see stream_blocks.h). The
// positions follow the reader exactly: a first track's stored blocks begin
// at its block 16; chunk k of a compressed stream holds the 16 blocks from
// the stream's block (system area + 16 k) on. A chunk that is not whole
// leaves its blocks unreadable, as the reader stops there; the chunks after
// it are read only where the chunk table confirms where they lie.
#include "stream_blocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "byte_io.h"
#include "chunk_decoders.h"
#include "sector_synthesis.h"

using namespace vzi;

namespace {

// pread until `size` bytes or the end of the file. Result: the bytes read.
size_t ReadAt(int fd, int64_t offset, uint8_t* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = pread(fd, out + done, size - done, off_t(offset + int64_t(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += size_t(got);
  }
  return done;
}

uint64_t Key(int s, int64_t k) {
  return (uint64_t(s) << 48) | uint64_t(k);
}

}  // namespace

// ============================================================ opening

std::unique_ptr<StreamBlocks> StreamBlocks::Open(const std::string& path, const StreamBlocksLimits& limits) {
  std::unique_ptr<StreamBlocks> b(new StreamBlocks);
  b->limits_ = limits;
  b->path_ = path;
  b->image_ = NewDiscImage();
  if (!OpenImage(path.c_str(), b->image_.get())) return nullptr;
  b->fd_ = fileno(b->image_->file);
  struct stat st;
  if (fstat(b->fd_, &st) != 0) return nullptr;
  b->device_ = st.st_dev;
  b->inode_ = st.st_ino;
  b->size_ = st.st_size;
  b->modified_ = st.st_mtim;

  uint8_t layoutBytes[2] = {};
  ReadAt(b->fd_, 0, layoutBytes, 2);
  const uint32_t layout = GetU16LE(layoutBytes);
  const DiscImage& image = *b->image_;
  for (int s = 0; s < image.streamCount; s++) {
    const StreamRecord& r = image.streams[s];
    Stream st;
    st.blockSize = r.track->blockSize;
    st.method = r.method;
    st.length = std::max(r.track->length, 0);
    st.systemArea = r.track->number == 0 ? kSystemAreaBlocks : 0;
    st.dataStart = r.dataOffset + (s == 0 && layout == kLayoutPlainExtended ? kSystemAreaData : 0);
    if (r.method == kMethodNone) {
      st.firstRunMode = st.systemArea == 0 ? 0 : 1;
      if (st.systemArea > 0 && st.blockSize == 2352) {
        // As ReadFirstRun: the mode byte of the first stored sector, else
        // "CD001" where a mode-1 volume descriptor has it.
        uint8_t first[2352] = {};
        if (ReadAt(b->fd_, st.dataStart, first, sizeof first) == 0)
          st.firstRunMode = 0;
        else if (first[15] == 1 || first[15] == 2)
          st.firstRunMode = first[15];
        else
          st.firstRunMode = memcmp(first + 17, "CD001", 5) == 0 ? 1 : 2;
      }
    } else {
      st.firstRunMode = st.systemArea == 0 ? 0 : 1;
      const int64_t table =
          r.dataOffset +
          (s == 0 && (layout == kLayoutLzExtended || layout == kLayoutDeflateExtended) ? 4 : 0);
      b->FindChunks(&st, table);
      if (r.method == kMethodDeflate) {
        st.firstChain = int64_t(b->chain_.size());
        for (int64_t k = 0; k < int64_t(st.chunks.size()); k++) b->chain_.push_back({s, k});
      }
    }
    b->streams_.push_back(std::move(st));
  }
  const int64_t chained = int64_t(b->chain_.size());
  b->spacing_ = std::max<int64_t>(limits.checkpointSpacing,
                                  (chained + limits.maxCheckpoints - 1) / std::max(limits.maxCheckpoints, 1));
  b->windows_.resize(size_t(chained / b->spacing_ + 1));
  b->windowDamaged_.resize(b->windows_.size());
  b->windows_[0].reset(new uint8_t[kInflateWindowBytes]());  // a decoder starts with a window of zeros
  b->live_ = NewInflateWindow();
  b->chunkKind_.assign(size_t(chained), kNotSeen);
  return b;
}

StreamBlocks::~StreamBlocks() = default;

// Every chunk header, found by walking the chunks from the table's first
// value as the reader does; the table's other values only confirm where a
// chunk lies (an encoder writes one per chunk, then the end).
void StreamBlocks::FindChunks(Stream* st, int64_t table) {
  uint8_t v[4];
  if (ReadAt(fd_, table, v, 4) != 4) return;
  int64_t offset = GetU32LE(v);
  const int64_t want = std::max<int64_t>(st->length - st->systemArea, 0);
  const int64_t chunks = (want + kBlocksPerChunk - 1) / kBlocksPerChunk;
  const int64_t capacity = int64_t(kBlocksPerChunk) * st->blockSize;
  for (int64_t k = 0; k < chunks && offset + 2 <= int64_t(size_); k++) {
    uint8_t h[2];
    if (ReadAt(fd_, offset, h, 2) != 2) break;
    uint32_t header = GetU16LE(h);
    st->chunks.push_back({offset, header, false, kUnknown, kUnknown});
    int64_t bytes = (header & kChunkCompressedBit) ? (header & 0x7FFF)
                    : header == kStoredFullChunk   ? capacity
                                                   : header;
    offset += 2 + bytes;
  }
  const size_t n = std::min<size_t>(st->chunks.size(), size_t(std::max<int64_t>((size_ - table) / 4, 0)));
  std::vector<uint8_t> values(n * 4);
  const size_t got = ReadAt(fd_, table, values.data(), values.size()) / 4;
  for (size_t k = 0; k < got; k++) st->chunks[k].confirmed = GetU32LE(&values[k * 4]) == st->chunks[k].offset;
}

// The image file as it was opened: the same file under its name, of the
// same size and time. Once it is not, nothing more is read from it.
bool StreamBlocks::Unchanged() {
  if (changed_) return false;
  struct stat st;
  if (stat(path_.c_str(), &st) != 0 || st.st_dev != device_ || st.st_ino != inode_ || st.st_size != size_ ||
      st.st_mtim.tv_sec != modified_.tv_sec || st.st_mtim.tv_nsec != modified_.tv_nsec) {
    changed_ = true;
    return false;
  }
  return true;
}

// ============================================================ reading

bool StreamBlocks::Read(int s, int64_t first, int64_t count, uint8_t* out, int64_t* failed) {
  ChunkFault why;
  return Read(s, first, count, out, failed, &why);
}

bool StreamBlocks::Read(int s, int64_t first, int64_t count, uint8_t* out, int64_t* failed, ChunkFault* why) {
  *failed = first;
  *why = ChunkFault::None;
  if (s < 0 || s >= int(streams_.size()) || first < 0 || count < 0) return false;
  const Stream& st = streams_[size_t(s)];
  if (first + count > st.length) {
    *failed = std::max(first, st.length);
    return false;
  }
  if (count == 0) return true;
  if (!Unchanged()) return false;
  const size_t bs = size_t(st.blockSize);
  // The system area of a first track: zero blocks, or raw sectors made in
  // the mode of the first stored sector.
  if (first < st.systemArea) {
    const int64_t n = std::min(count, st.systemArea - first);
    if (bs == 2352) {
      if (st.firstRunMode == 0) {
        *why = ChunkFault::CutShort;
        return false;
      }
      std::vector<uint8_t> area(size_t(kSystemAreaBlocks) * 2352, 0);
      SynthesizeSystemArea(area.data(), st.firstRunMode);
      memcpy(out, area.data() + size_t(first) * bs, size_t(n) * bs);
    } else {
      memset(out, 0, size_t(n) * bs);
    }
    first += n;
    count -= n;
    out += size_t(n) * bs;
    if (count == 0) return true;
  }
  if (st.method != kMethodNone) return ReadCompressed(s, first, count, out, failed, why);
  if (ReadPlain(st, first, count, out, failed)) return true;
  *why = ChunkFault::CutShort;
  return false;
}

bool StreamBlocks::ReadPlain(const Stream& st, int64_t first, int64_t count, uint8_t* out, int64_t* failed) {
  const size_t bs = size_t(st.blockSize);
  size_t got = ReadAt(fd_, st.dataStart + (first - st.systemArea) * int64_t(bs), out, size_t(count) * bs);
  if (got == size_t(count) * bs) return true;
  *failed = first + int64_t(got / bs);
  return false;
}

bool StreamBlocks::ReadCompressed(int s, int64_t first, int64_t count, uint8_t* out, int64_t* failed,
                                  ChunkFault* why) {
  const Stream& st = streams_[size_t(s)];
  const size_t bs = size_t(st.blockSize);
  while (count > 0) {
    const int64_t k = (first - st.systemArea) / kBlocksPerChunk;
    const int64_t at = (first - st.systemArea) % kBlocksPerChunk;
    const int64_t n = std::min(count, kBlocksPerChunk - at);
    DecodedPtr chunk = ChunkData(s, k);
    ChunkFault fault = chunk->fault;
    if (fault == ChunkFault::None && chunk->blocks < at + n) fault = ChunkFault::Short;
    if (fault == ChunkFault::None && !LengthHolds(s, k)) fault = ChunkFault::BadLength;
    if (fault != ChunkFault::None || !Unchanged()) {
      *failed = first;
      *why = fault;
      return false;
    }
    memcpy(out, chunk->bytes.data() + size_t(at) * bs, size_t(n) * bs);
    first += n;
    count -= n;
    out += size_t(n) * bs;
  }
  return true;
}

// ============================================================ the chunk cache

StreamBlocks::DecodedPtr StreamBlocks::Cached(uint64_t key) {
  std::lock_guard<std::mutex> hold(cacheLock_);
  auto it = cache_.find(key);
  if (it == cache_.end()) return nullptr;
  recent_.splice(recent_.begin(), recent_, it->second.second);
  return it->second.first;
}

void StreamBlocks::Keep(uint64_t key, DecodedPtr chunk) {
  std::lock_guard<std::mutex> hold(cacheLock_);
  if (cache_.count(key)) return;
  recent_.push_front(key);
  cachedBytes_ += chunk->bytes.capacity();
  cache_[key] = {std::move(chunk), recent_.begin()};
  while (cachedBytes_ > limits_.cacheBytes && recent_.size() > 1) {
    auto last = cache_.find(recent_.back());
    cachedBytes_ -= last->second.first->bytes.capacity();
    cache_.erase(last);
    recent_.pop_back();
  }
}

size_t StreamBlocks::CachedBytes() {
  std::lock_guard<std::mutex> hold(cacheLock_);
  return cachedBytes_;
}

size_t StreamBlocks::SavedWindows() {
  std::lock_guard<std::mutex> hold(chainLock_);
  return size_t(std::count_if(windows_.begin(), windows_.end(), [](const auto& w) { return w != nullptr; }));
}

int StreamBlocks::NeededBlocks(const Stream& st, int64_t k) const {
  const int64_t left = st.length - st.systemArea - k * kBlocksPerChunk;
  return int(std::clamp<int64_t>(left, 0, kBlocksPerChunk));
}

StreamBlocks::DecodedPtr StreamBlocks::ChunkData(int s, int64_t k) {
  const Stream& st = streams_[size_t(s)];
  if (k >= int64_t(st.chunks.size())) {  // past the end of the file
    auto missing = std::make_shared<Decoded>();
    missing->fault = ChunkFault::CutShort;
    return missing;
  }
  if (st.method == kMethodDeflate) {
    if (DecodedPtr hit = Cached(Key(s, k))) return hit;
    return DecodeHighCompress(s, k);
  }
  if (!LzPlaced(s, k)) {
    auto unplaced = std::make_shared<Decoded>();
    unplaced->fault = ChunkFault::Unplaced;
    return unplaced;
  }
  if (DecodedPtr hit = Cached(Key(s, k))) return hit;
  return DecodeLz(s, k);
}

// ============================================================ where chunks lie

void StreamBlocks::Record(Stream* st, int64_t k, const Decoded& d) {
  std::lock_guard<std::mutex> hold(statusLock_);
  // A High Compress chunk that read a damaged window still decoded to its
  // full size from exactly its bytes: its header's length holds.
  const bool framed = d.fault == ChunkFault::None || d.fault == ChunkFault::WindowDamaged;
  st->chunks[size_t(k)].framed = framed ? kYes : kNo;
}

// Whether chunk k lies where a whole decode finds it: the first chunk does
// (the table's first value is where the reader begins), as does one whose
// offset the table confirms, or one behind a chunk that lies right and
// decoded to its full size from exactly its bytes. Called under
// statusLock_; false with *unknown set when a chunk before it must be
// decoded first to tell.
bool StreamBlocks::Placed(Stream* st, int64_t k, int64_t* unknown) {
  std::vector<Chunk>& c = st->chunks;
  *unknown = -1;
  int64_t j = k;
  while (c[size_t(j)].placed == kUnknown && j > 0 && !c[size_t(j)].confirmed) j--;
  if (c[size_t(j)].placed == kUnknown) c[size_t(j)].placed = kYes;
  for (; j < k; j++) {
    Chunk& next = c[size_t(j + 1)];
    if (next.placed != kUnknown) continue;
    if (c[size_t(j)].placed == kYes && c[size_t(j)].framed == kUnknown) {
      *unknown = j;
      return false;
    }
    next.placed = next.confirmed || (c[size_t(j)].placed == kYes && c[size_t(j)].framed == kYes) ? kYes : kNo;
  }
  return c[size_t(k)].placed == kYes;
}

// LZ chunks decode apart, so telling where chunk k lies may decode the
// chunks before it (only where the table does not confirm it).
bool StreamBlocks::LzPlaced(int s, int64_t k) {
  Stream* st = &streams_[size_t(s)];
  for (;;) {
    int64_t unknown;
    {
      std::lock_guard<std::mutex> hold(statusLock_);
      if (Placed(st, k, &unknown)) return true;
    }
    if (unknown < 0) return false;
    DecodeLz(s, unknown);
  }
}

// Whether chunk k's header gives the length that leads to the next chunk:
// the table names the next chunk's offset too, or a chunk that decodes to
// its full size from exactly its bytes begins there (a header gone wrong
// leads into the middle of something). The last chunk has nothing after it.
bool StreamBlocks::LengthHolds(int s, int64_t k) {
  Stream* st = &streams_[size_t(s)];
  if (k + 1 >= int64_t(st->chunks.size())) return true;
  {
    std::lock_guard<std::mutex> hold(statusLock_);
    const Chunk& next = st->chunks[size_t(k + 1)];
    if (next.confirmed || next.framed != kUnknown) return next.confirmed || next.framed == kYes;
  }
  if (st->method == kMethodDeflate)
    ChunkData(s, k + 1);
  else
    DecodeLz(s, k + 1);
  std::lock_guard<std::mutex> hold(statusLock_);
  return st->chunks[size_t(k + 1)].framed == kYes;
}

// ============================================================ decoding

bool StreamBlocks::ChunkBytes(const Stream& st, int64_t k, std::vector<uint8_t>* bytes, bool* stored) {
  if (k >= int64_t(st.chunks.size())) return false;
  const Chunk& c = st.chunks[size_t(k)];
  const size_t capacity = size_t(kBlocksPerChunk) * size_t(st.blockSize);
  *stored = !(c.header & kChunkCompressedBit);
  size_t size = !*stored ? (c.header & 0x7FFF) : c.header == kStoredFullChunk ? capacity : c.header;
  bytes->assign(size, 0);
  return ReadAt(fd_, c.offset + 2, bytes->data(), size) == size;
}

// A decoded chunk handed out only when whole; its blocks dropped otherwise.
static void Settle(std::vector<uint8_t>* bytes, int* blocks, ChunkFault* fault, int decoded, int needed) {
  if (*fault == ChunkFault::None && decoded < needed) *fault = ChunkFault::Short;
  if (*fault == ChunkFault::None) {
    *blocks = decoded;
  } else {
    *blocks = 0;
    std::vector<uint8_t>().swap(*bytes);
  }
}

StreamBlocks::DecodedPtr StreamBlocks::DecodeLz(int s, int64_t k) {
  Stream* st = &streams_[size_t(s)];
  auto out = std::make_shared<Decoded>();
  CodedChunk chunk;
  if (!ChunkBytes(*st, k, &chunk.bytes, &chunk.stored)) {
    out->fault = ChunkFault::CutShort;
  } else {
    chunk.size = int(chunk.bytes.size());
    chunk.complete = true;
    if (chunk.stored)
      chunk.bytes.resize(std::max(chunk.bytes.size(), size_t(kBlocksPerChunk) * size_t(st->blockSize)));
    BlockRun run{};
    run.blockSize = st->blockSize;
    DecodeLzChunkBytes(&chunk, &run, nullptr);
    out->fault = chunk.fault;
    out->bytes.swap(run.buffer);
    Settle(&out->bytes, &out->blocks, &out->fault, run.count, NeededBlocks(*st, k));
  }
  Record(st, k, *out);
  Keep(Key(s, k), out);
  return out;
}

// One High Compress chunk through the live window, which then holds what
// the decoder leaves (unchanged by a stored or cut-short chunk) and
// whether that is damaged. A chunk that does not lie where a whole decode
// finds it is not decoded at all: its bytes would be anything. A chunk that
// reads nothing of the window and fills all of it stands alone: decoding
// may start there from any window.
StreamBlocks::DecodedPtr StreamBlocks::DecodeWithWindow(int s, int64_t k, uint8_t* kind) {
  Stream* st = &streams_[size_t(s)];
  auto out = std::make_shared<Decoded>();
  *kind = kNeedsWindow;
  bool placed;
  {
    // The chunks before it were decoded on the way here, so their marks are known.
    std::lock_guard<std::mutex> hold(statusLock_);
    int64_t unknown;
    placed = Placed(st, k, &unknown);
  }
  std::vector<uint8_t> bytes;
  bool stored = false;
  if (!placed) {
    out->fault = ChunkFault::Unplaced;
  } else if (!ChunkBytes(*st, k, &bytes, &stored)) {
    out->fault = ChunkFault::CutShort;
  } else if (stored) {
    out->bytes.swap(bytes);
    Settle(&out->bytes, &out->blocks, &out->fault, int(out->bytes.size() / size_t(st->blockSize)),
           NeededBlocks(*st, k));
  } else {
    const size_t capacity = size_t(kBlocksPerChunk) * size_t(st->blockSize);
    out->bytes.resize(capacity);
    int n = InflateBlock(live_.get(), out->bytes.data(), capacity, bytes.data(), bytes.size());
    out->fault = live_->fault;
    Settle(&out->bytes, &out->blocks, &out->fault, n / st->blockSize, NeededBlocks(*st, k));
    if (out->fault == ChunkFault::None && live_->reach == 0 && size_t(n) >= kInflateWindowBytes)
      *kind = kStandsAlone;
  }
  // What follows may refer to what a chunk that is not whole held.
  if (out->fault != ChunkFault::None) live_->damaged = true;
  Record(st, k, *out);
  return out;
}

// Where decoding towards chain chunk `target` starts: the nearest chunk at
// or before it that is where the live window stands, that stands alone, or
// that has a window saved before it. Chunk 0 always is one of these.
int64_t StreamBlocks::DecodingStart(int64_t target) {
  for (int64_t g = target;; g--) {
    if (g == liveNext_ || chunkKind_[size_t(g)] == kStandsAlone) return g;
    if (g % spacing_ == 0 && windows_[size_t(g / spacing_)]) {
      RestoreInflateWindow(live_.get(), windows_[size_t(g / spacing_)].get(),
                           windowDamaged_[size_t(g / spacing_)]);
      return g;
    }
  }
}

// Decodes forward from DecodingStart, saving windows on the way (none
// before a chunk that stands alone: decoding can start there anyway) and
// keeping every chunk decoded.
StreamBlocks::DecodedPtr StreamBlocks::DecodeHighCompress(int s, int64_t k) {
  std::lock_guard<std::mutex> hold(chainLock_);
  if (DecodedPtr hit = Cached(Key(s, k))) return hit;  // decoded while this thread waited
  const int64_t target = streams_[size_t(s)].firstChain + k;
  DecodedPtr result;
  for (int64_t g = DecodingStart(target); g <= target; g++) {
    std::unique_ptr<uint8_t[]>& saved = windows_[size_t(g / spacing_)];
    const bool checkpoint = g % spacing_ == 0;
    if (checkpoint && !saved && chunkKind_[size_t(g)] != kStandsAlone) {
      saved.reset(new uint8_t[kInflateWindowBytes]);
      memcpy(saved.get(), InflateWindowBytes(live_.get()), kInflateWindowBytes);
      windowDamaged_[size_t(g / spacing_)] = live_->damaged;
    }
    const auto [gs, gk] = chain_[size_t(g)];
    DecodedPtr chunk = DecodeWithWindow(gs, gk, &chunkKind_[size_t(g)]);
    if (checkpoint && chunkKind_[size_t(g)] == kStandsAlone) saved.reset();
    Keep(Key(gs, gk), chunk);
    if (g == target) result = chunk;
  }
  liveNext_ = target + 1;
  return result;
}
