// Random access to an image's data streams (see stream_blocks.h). The
// positions follow the reader exactly: a first track's stored blocks begin
// at its block 16; chunk k of a compressed stream holds the 16 blocks from
// the stream's block (system area + 16 k) on; a chunk that decodes to fewer
// blocks than it should leaves the rest unreadable (the reader would have
// shifted every later block, so nothing after it matches what it hands out
// either way, and those blocks belong to the following chunks here).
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
      int64_t table = r.dataOffset +
                      (s == 0 && (layout == kLayoutLzExtended || layout == kLayoutDeflateExtended) ? 4 : 0);
      uint8_t v[4];
      if (ReadAt(b->fd_, table, v, 4) == 4) {
        // Every chunk header, found by walking the chunks as the reader does
        // (the table's other values are not needed and not trusted).
        int64_t offset = GetU32LE(v);
        const int64_t want = std::max<int64_t>(st.length - st.systemArea, 0);
        const int64_t chunks = (want + kBlocksPerChunk - 1) / kBlocksPerChunk;
        const int64_t capacity = int64_t(kBlocksPerChunk) * st.blockSize;
        for (int64_t k = 0; k < chunks && offset + 2 <= int64_t(b->size_); k++) {
          uint8_t h[2];
          if (ReadAt(b->fd_, offset, h, 2) != 2) break;
          uint32_t header = GetU16LE(h);
          st.chunks.push_back({offset, header});
          int64_t bytes = (header & kChunkCompressedBit) ? (header & 0x7FFF)
                          : header == kStoredFullChunk   ? capacity
                                                         : header;
          offset += 2 + bytes;
        }
      }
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
  b->windowTainted_.resize(b->windows_.size());
  b->windows_[0].reset(new uint8_t[kInflateWindowBytes]());  // a decoder starts with a window of zeros
  b->live_ = NewInflateWindow();
  b->chunkKind_.assign(size_t(chained), kNotSeen);
  return b;
}

StreamBlocks::~StreamBlocks() = default;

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
  *failed = first;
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
      if (st.firstRunMode == 0) return false;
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
  return st.method == kMethodNone ? ReadPlain(st, first, count, out, failed)
                                  : ReadCompressed(s, first, count, out, failed);
}

bool StreamBlocks::ReadPlain(const Stream& st, int64_t first, int64_t count, uint8_t* out, int64_t* failed) {
  const size_t bs = size_t(st.blockSize);
  size_t got = ReadAt(fd_, st.dataStart + (first - st.systemArea) * int64_t(bs), out, size_t(count) * bs);
  if (got == size_t(count) * bs) return true;
  *failed = first + int64_t(got / bs);
  return false;
}

bool StreamBlocks::ReadCompressed(int s, int64_t first, int64_t count, uint8_t* out, int64_t* failed) {
  const Stream& st = streams_[size_t(s)];
  const size_t bs = size_t(st.blockSize);
  while (count > 0) {
    const int64_t k = (first - st.systemArea) / kBlocksPerChunk;
    const int64_t at = (first - st.systemArea) % kBlocksPerChunk;
    const int64_t n = std::min(count, kBlocksPerChunk - at);
    DecodedPtr chunk = ChunkData(s, k);
    if (!chunk || chunk->blocks < at + n || !Unchanged()) {
      *failed = first + (chunk ? std::max<int64_t>(std::min<int64_t>(chunk->blocks - at, n), 0) : 0);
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

StreamBlocks::DecodedPtr StreamBlocks::ChunkData(int s, int64_t k) {
  if (DecodedPtr hit = Cached(Key(s, k))) return hit;
  const Stream& st = streams_[size_t(s)];
  if (k >= int64_t(st.chunks.size())) return std::make_shared<Decoded>();  // past the end of the file
  if (st.method == kMethodDeflate) return DecodeHighCompress(s, k);
  DecodedPtr chunk = DecodeLz(st, k);
  Keep(Key(s, k), chunk);
  return chunk;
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

StreamBlocks::DecodedPtr StreamBlocks::DecodeLz(const Stream& st, int64_t k) {
  auto out = std::make_shared<Decoded>();
  CodedChunk chunk;
  if (!ChunkBytes(st, k, &chunk.bytes, &chunk.stored)) return out;
  chunk.size = int(chunk.bytes.size());
  chunk.complete = true;
  if (chunk.stored)
    chunk.bytes.resize(std::max(chunk.bytes.size(), size_t(kBlocksPerChunk) * size_t(st.blockSize)));
  BlockRun run{};
  run.blockSize = st.blockSize;
  out->blocks = DecodeLzChunkBytes(&chunk, &run, nullptr);
  out->bytes.swap(run.buffer);
  return out;
}

// One High Compress chunk through the live window, which then holds what
// the decoder leaves (unchanged by a stored or cut-short chunk). From a
// tainted window only a chunk that read nothing of it (reach 0) is right:
// one that reached into the damage would be garbage, so it is not handed
// out. A chunk that reads nothing of the window and fills all of it stands
// alone: decoding may start there from any window.
StreamBlocks::DecodedPtr StreamBlocks::DecodeWithWindow(const Stream& st, int64_t k, bool* tainted,
                                                        uint8_t* kind) {
  auto out = std::make_shared<Decoded>();
  *kind = kNeedsWindow;
  std::vector<uint8_t> bytes;
  bool stored;
  if (!ChunkBytes(st, k, &bytes, &stored)) {
    *tainted = true;  // the chunks after it may refer to what it held
    return out;
  }
  const size_t capacity = size_t(kBlocksPerChunk) * size_t(st.blockSize);
  if (stored) {
    out->blocks = int(bytes.size() / size_t(st.blockSize));
    out->bytes.swap(bytes);
    return out;
  }
  out->bytes.resize(capacity);
  int n = InflateBlock(live_.get(), out->bytes.data(), capacity, bytes.data(), bytes.size());
  const bool alone = live_->reach == 0;
  if (*tainted && !alone) n = 0;
  out->blocks = n / st.blockSize;
  if (n == 0) {
    *tainted = true;
  } else if (size_t(n) >= kInflateWindowBytes) {
    *tainted = false;
    if (alone) *kind = kStandsAlone;
  }
  return out;
}

// Where decoding towards chain chunk `target` starts: the nearest chunk at
// or before it that is where the live window stands, that stands alone, or
// that has a window saved before it. Chunk 0 always is one of these.
int64_t StreamBlocks::DecodingStart(int64_t target) {
  for (int64_t g = target;; g--) {
    if (g == liveNext_ || chunkKind_[size_t(g)] == kStandsAlone) return g;
    if (g % spacing_ == 0 && windows_[size_t(g / spacing_)]) {
      RestoreInflateWindow(live_.get(), windows_[size_t(g / spacing_)].get());
      liveTainted_ = windowTainted_[size_t(g / spacing_)];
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
      windowTainted_[size_t(g / spacing_)] = liveTainted_;
    }
    const auto [gs, gk] = chain_[size_t(g)];
    DecodedPtr chunk = DecodeWithWindow(streams_[size_t(gs)], gk, &liveTainted_, &chunkKind_[size_t(g)]);
    if (checkpoint && chunkKind_[size_t(g)] == kStandsAlone) saved.reset();
    Keep(Key(gs, gk), chunk);
    if (g == target) result = chunk;
  }
  liveNext_ = target + 1;
  return result;
}
