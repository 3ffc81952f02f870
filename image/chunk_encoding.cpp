// Chunks of a compressed stream, encoded on several threads (see
// chunk_encoding.h).
#include "chunk_encoding.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstring>
#include <thread>

#include "chunk_decoders.h"
#include "vzi_format.h"

namespace {

constexpr size_t kMaxPayload = 0x7FFF;

// A unit of work: chunks [first, last) of the batch, coded one after the
// other by one thread. A High Compress unit that begins a run forgets the
// window first.
struct Unit {
  size_t first, last;
  bool startsRun;
};

struct Batch {
  const uint8_t* data;
  size_t size, chunkBytes;
  int blockSize;
  std::vector<EncodedChunk>* chunks;
  size_t ChunkSize(size_t i) const { return std::min(chunkBytes, size - i * chunkBytes); }
  const uint8_t* ChunkData(size_t i) const { return data + i * chunkBytes; }
};

void Store(const Batch& b, size_t i, EncodedChunk* c) {
  size_t n = b.ChunkSize(i);
  uint32_t h = n == size_t(vzi::kBlocksPerChunk) * size_t(b.blockSize) ? vzi::kStoredFullChunk : uint32_t(n);
  c->bytes.resize(2 + n);
  c->bytes[0] = uint8_t(h);
  c->bytes[1] = uint8_t(h >> 8);
  memcpy(c->bytes.data() + 2, b.ChunkData(i), n);
  c->compressed = false;
}

void Frame(EncodedChunk* c, size_t payload) {
  uint32_t h = vzi::kChunkCompressedBit | uint32_t(payload);
  c->bytes.resize(2 + payload);
  c->bytes[0] = uint8_t(h);
  c->bytes[1] = uint8_t(h >> 8);
  c->compressed = true;
}

// A chunk that is not smaller coded is stored: the payload must stay below
// the chunk's own size and fit the header's 15 bits.
size_t PayloadLimit(size_t size) {
  return std::min(size - 1, kMaxPayload);
}

bool LzDecodesTo(const EncodedChunk& c, const uint8_t* data, size_t size) {
  std::vector<uint8_t> out(size_t(vzi::kBlocksPerChunk) * 2352, 0);
  int terminated = 0;
  int n = DecodeLzPayload(c.bytes.data() + 2, int(c.bytes.size() - 2), out.data(), int(out.size()),
                          &terminated, nullptr);
  return terminated && size_t(n) == size && memcmp(out.data(), data, size) == 0;
}

void EncodeLzChunk(LzCoder* lz, const Batch& b, size_t i, const ChunkCoding& coding,
                   std::atomic<int64_t>* rejected) {
  EncodedChunk& c = (*b.chunks)[i];
  size_t size = b.ChunkSize(i), limit = PayloadLimit(size);
  c.bytes.resize(2 + limit + kLzEncodeSlack);
  size_t payload = EncodeLzChunkPayload(lz, b.ChunkData(i), size, c.bytes.data() + 2, limit);
  if (payload == 0) return Store(b, i, &c);
  Frame(&c, payload);
  if (coding.tamper) coding.tamper(&c.bytes);
  if (coding.verify && !LzDecodesTo(c, b.ChunkData(i), size)) {
    (*rejected)++;
    Store(b, i, &c);
  }
}

void EncodeHighCompressChunk(HighCompressCoder* hc, const Batch& b, size_t i, const ChunkCoding& coding) {
  EncodedChunk& c = (*b.chunks)[i];
  size_t size = b.ChunkSize(i), limit = PayloadLimit(size);
  c.bytes.resize(2 + limit + kHighCompressSlack);
  size_t payload = EncodeHighCompressPayload(hc, b.ChunkData(i), size, c.bytes.data() + 2, limit);
  if (payload == 0) return Store(b, i, &c);  // the window stays as it was
  Frame(&c, payload);
  if (coding.tamper) coding.tamper(&c.bytes);
  HighCompressChunkWritten(hc, b.ChunkData(i), size);
}

// ============================================================ High Compress check

// Noise for the decoder's window. Put there before the first chunk of a run,
// it makes any reference the encoder should not have made (to bytes before
// the run) come out wrong, so the check below sees it.
const std::vector<uint8_t>& NoiseWindow() {
  static const std::vector<uint8_t> noise = [] {
    std::vector<uint8_t> bytes(kInflateWindowBytes);
    uint32_t x = 0x9E3779B9u;
    for (uint8_t& v : bytes) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      v = uint8_t(x >> 24);
    }
    return bytes;
  }();
  return noise;
}

// Decodes the batch's coded chunks in file order through a window of their
// own, exactly as a reader of the image will; a chunk that does not give
// back its bytes is stored (and leaves the window alone, as in the file).
void CheckHighCompressChunks(const Batch& b, const std::vector<Unit>& units, InflateWindow* window,
                             int64_t* rejected) {
  std::vector<uint8_t> out(kHighCompressWindowBytes + 1024);
  for (const Unit& u : units) {
    if (u.startsRun) RestoreInflateWindow(window, NoiseWindow().data());
    for (size_t i = u.first; i < u.last; i++) {
      EncodedChunk& c = (*b.chunks)[i];
      if (!c.compressed) continue;
      size_t n = InflateBlock(window, out.data(), out.size(), c.bytes.data() + 2, c.bytes.size() - 2);
      if (n == b.ChunkSize(i) && memcmp(out.data(), b.ChunkData(i), n) == 0) continue;
      (*rejected)++;
      Store(b, i, &c);
    }
  }
}

// ============================================================ units and threads

std::vector<Unit> MakeUnits(const ChunkEncoder* e, size_t count) {
  std::vector<Unit> units;
  const int run = e->coding.runChunks;
  if (e->coding.method == vzi::kMethodLz || run == 1) {
    for (size_t i = 0; i < count; i++) units.push_back({i, i + 1, true});
  } else if (run <= 0) {
    units.push_back({0, count, e->chunksDone == 0});
  } else {
    for (size_t i = 0; i < count;) {
      int64_t global = e->chunksDone + int64_t(i);
      size_t n = size_t(run - global % run);
      units.push_back({i, std::min(count, i + n), true});  // a run cut by the batch starts afresh
      i += n;
    }
  }
  return units;
}

void RunOnThreads(int threads, size_t work, const std::function<void(int worker, size_t item)>& job) {
  std::atomic<size_t> next{0};
  auto loop = [&](int worker) {
    for (size_t item; (item = next++) < work;) job(worker, item);
  };
  std::vector<std::thread> helpers;
  int extra = int(std::min<size_t>(size_t(threads), work)) - 1;
  for (int w = 1; w <= extra; w++) helpers.emplace_back(loop, w);
  loop(0);
  for (std::thread& t : helpers) t.join();
}

}  // namespace

void StartChunkEncoder(ChunkEncoder* e, const ChunkCoding& coding) {
  e->coding = coding;
  e->coding.level = std::clamp(coding.level, kHighCompressMinLevel, kHighCompressMaxLevel);
  int cores = int(std::thread::hardware_concurrency());
  e->threads = coding.threads > 0 ? coding.threads : std::max(cores, 1);
  if (coding.method == vzi::kMethodDeflate && coding.runChunks <= 0) e->threads = 1;
  e->chunksDone = e->chunksStored = e->chunksRejected = 0;
  e->lz.resize(size_t(e->threads));
  e->hc.clear();
  for (int w = 0; w < e->threads; w++) e->hc.push_back(std::make_unique<HighCompressCoder>());
  e->carried = std::make_unique<HighCompressCoder>();
  e->checkWindow.reset();
  for (auto& hc : e->hc) hc->level = e->coding.level;
  e->carried->level = e->coding.level;
}

int ChunksPerBatch(const ChunkEncoder* e) {
  int run = e->coding.method == vzi::kMethodDeflate && e->coding.runChunks > 1 ? e->coding.runChunks : 16;
  return e->threads * run;
}

void EncodeChunks(ChunkEncoder* e, const uint8_t* data, size_t size, size_t chunkBytes, int blockSize,
                  std::vector<EncodedChunk>* chunks) {
  const size_t count = (size + chunkBytes - 1) / chunkBytes;
  chunks->resize(count);
  Batch b{data, size, chunkBytes, blockSize, chunks};
  std::vector<Unit> units = MakeUnits(e, count);
  std::atomic<int64_t> rejected{0};
  const bool lz = e->coding.method == vzi::kMethodLz;
  const bool carried = !lz && e->coding.runChunks <= 0;
  RunOnThreads(e->threads, units.size(), [&](int worker, size_t k) {
    const Unit& u = units[k];
    if (lz) {
      for (size_t i = u.first; i < u.last; i++)
        EncodeLzChunk(&e->lz[size_t(worker)], b, i, e->coding, &rejected);
      return;
    }
    HighCompressCoder* hc = carried ? e->carried.get() : e->hc[size_t(worker)].get();
    if (u.startsRun) StartHighCompressRun(hc);
    for (size_t i = u.first; i < u.last; i++) EncodeHighCompressChunk(hc, b, i, e->coding);
  });
  int64_t refused = rejected;
  if (!lz && e->coding.verify) {
    if (!e->checkWindow) e->checkWindow = NewInflateWindow();
    CheckHighCompressChunks(b, units, e->checkWindow.get(), &refused);
  }
  // After a refused chunk the carried window no longer matches the file's:
  // the next batch starts a run of its own.
  if (carried && refused > rejected) StartHighCompressRun(e->carried.get());
  e->chunksRejected += refused;
  for (const EncodedChunk& c : *chunks) e->chunksStored += !c.compressed;
  e->chunksDone += int64_t(count);
}
