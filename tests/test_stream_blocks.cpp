// Random access to a High Compress stream (StreamBlocks, what the mount
// reads through): reads in any order and from two threads give the track's
// bytes, windows are saved only where a chunk needs one, and a damaged chunk
// fails the reads that touch it or depend on it, never handing out garbage.
#include "stream_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "byte_io.h"
#include "chunk_fault.h"
#include "compressed_track.h"
#include "image_builder.h"

namespace {

constexpr int kChunks = 40;
constexpr int kBlockBytes = 2048;
constexpr int64_t kSystemArea = 16;

struct Built {
  Bytes image;
  Bytes blocks;                   // the stored blocks, from block 16 on
  std::vector<uint32_t> offsets;  // of each chunk in the image
};

// A single-track High Compress image whose encoder forgets its window every
// `restart` chunks (0: never), so chunks refer to the ones before them.
Built HighCompressImage(int restart) {
  Built b;
  b.blocks = TextBlocks(kChunks * 16);
  Append(&b.blocks, RandomBlocks(5, 3));  // a last, short chunk
  b.image = SingleTrackImage(6, uint32_t(b.blocks.size() + 32768));
  HighCompressEncoder hc;
  std::vector<Bytes> chunks;
  const size_t chunkBytes = 16 * kBlockBytes;
  for (size_t at = 0, k = 0; at < b.blocks.size(); at += chunkBytes, k++) {
    if (restart && k % size_t(restart) == 0) hc.StartTrack();
    chunks.push_back(hc.EncodeChunk(&b.blocks[at], std::min(chunkBytes, b.blocks.size() - at), kBlockBytes));
  }
  const uint32_t table = uint32_t(b.image.size());
  Bytes stream = ChunkStream(chunks, table);
  for (size_t k = 0; k < chunks.size(); k++) b.offsets.push_back(GetU32LE(stream.data() + 4 * k));
  Append(&b.image, stream);
  return b;
}

// Reads chunk-sized and odd spans in a shuffled order from two threads and
// collects, per span, whether it read and whether its bytes were right.
struct Span {
  int64_t first, count;
  bool read = false, right = false;
  int64_t failed = -1;
};

void ReadShuffled(StreamBlocks* blocks, const Bytes& truth, std::vector<Span>* spans) {
  std::shuffle(spans->begin(), spans->end(), std::mt19937(11));
  auto work = [&](size_t from) {
    for (size_t i = from; i < spans->size(); i += 2) {
      Span& s = (*spans)[i];
      Bytes got(size_t(s.count) * kBlockBytes);
      s.read = blocks->Read(0, kSystemArea + s.first, s.count, got.data(), &s.failed);
      s.right = std::equal(got.begin(), got.end(), truth.begin() + s.first * kBlockBytes);
    }
  };
  std::thread other(work, 1);
  work(0);
  other.join();
}

std::vector<Span> ChunkSpans(int64_t blocks) {
  std::vector<Span> spans;
  for (int64_t first = 0; first < blocks; first += 16)
    spans.push_back({first, std::min<int64_t>(16, blocks - first)});
  spans.push_back({7, 30});
  spans.push_back({blocks - 3, 3});
  return spans;
}

StreamBlocksLimits SmallLimits() {
  StreamBlocksLimits limits;
  limits.cacheBytes = 0;  // one chunk kept: every other read decodes again
  limits.checkpointSpacing = 4;
  return limits;
}

TEST(StreamBlocks, HighCompressReadsInAnyOrderEqualTheTrack) {
  for (int restart : {0, 4, 3}) {
    TempDir dir;
    Built b = HighCompressImage(restart);
    WriteFileBytes(dir.File("x.vzi"), b.image);
    auto blocks = StreamBlocks::Open(dir.File("x.vzi"), SmallLimits());
    ASSERT_TRUE(blocks) << restart;
    const int64_t count = int64_t(b.blocks.size() / kBlockBytes);
    for (int pass = 0; pass < 2;
         pass++) {  // the first pass goes forward from cold, the second from checkpoints
      std::vector<Span> spans = ChunkSpans(count);
      ReadShuffled(blocks.get(), b.blocks, &spans);
      for (const Span& s : spans)
        EXPECT_TRUE(s.read && s.right) << restart << " " << s.first << "+" << s.count;
    }
    // A window is kept before every 4th chunk, except where the chunk stands
    // alone: a restart of the encoder on a full chunk (the short last one,
    // chunk 40, does not fill the window).
    size_t needed = 0;
    for (int g = 0; g <= kChunks; g += 4)
      needed += !(g % (restart ? restart : kChunks + 1) == 0 && g < kChunks);
    EXPECT_EQ(blocks->SavedWindows(), needed) << restart;
  }
}

TEST(StreamBlocks, DamagedChunkFailsWhatDependsOnItOnly) {
  TempDir dir;
  Built b = HighCompressImage(4);
  const int damaged = 9;  // in the run of chunks 8-11
  uint8_t& head = b.image[b.offsets[damaged] + 2];
  ASSERT_TRUE(b.image[b.offsets[damaged] + 1] & 0x80) << "a compressed chunk";
  head = uint8_t((head & 0xF0) | 5);  // a block header that does not exist
  WriteFileBytes(dir.File("x.vzi"), b.image);
  auto blocks = StreamBlocks::Open(dir.File("x.vzi"), SmallLimits());
  ASSERT_TRUE(blocks);
  std::vector<Span> spans = ChunkSpans(int64_t(b.blocks.size() / kBlockBytes));
  ReadShuffled(blocks.get(), b.blocks, &spans);
  for (const Span& s : spans) {
    const int64_t chunk = s.first / 16, last = (s.first + s.count - 1) / 16;
    if (chunk <= damaged && last >= damaged) {
      EXPECT_FALSE(s.read) << s.first;
      EXPECT_EQ(s.failed, kSystemArea + std::max<int64_t>(s.first, damaged * 16)) << s.first;
    } else if (last < damaged || chunk >= 12) {
      EXPECT_TRUE(s.read && s.right) << s.first;
    } else {
      EXPECT_TRUE(!s.read || s.right) << s.first;  // 10 and 11 may refer to it: failing then, never wrong
    }
  }
}

// An LZ single-track image of the same blocks.
Built LzImage() {
  Built b;
  b.blocks = TextBlocks(kChunks * 16);
  Append(&b.blocks, RandomBlocks(5, 3));
  b.image = SingleTrackImage(1, uint32_t(b.blocks.size() + 32768));
  const uint32_t table = uint32_t(b.image.size());
  HighCompressEncoder unused;
  Bytes stream = CompressedStream(b.blocks, kBlockBytes, 1, table, &unused);
  for (int k = 0; k <= kChunks; k++) b.offsets.push_back(GetU32LE(stream.data() + 4 * k));
  Append(&b.image, stream);
  return b;
}

// Reads every chunk of `b` (damaged as the caller did) from a fresh open and
// checks each against what it may give: right bytes where `right` says so,
// a failure naming the chunk's first block (and `why`, when given) where
// `fails` says so, and never wrong bytes.
void ExpectChunks(const std::string& path, const Built& b, bool (*right)(int64_t), bool (*fails)(int64_t),
                  ChunkFault why = ChunkFault::None) {
  auto blocks = StreamBlocks::Open(path);
  ASSERT_TRUE(blocks);
  const int64_t count = int64_t(b.blocks.size() / kBlockBytes);
  std::vector<int64_t> order;
  for (int64_t k = 0; k * 16 < count; k++) order.push_back(k);
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  for (int64_t k : order) {
    const int64_t n = std::min<int64_t>(16, count - k * 16);
    Bytes got(size_t(n) * kBlockBytes);
    int64_t failed = -1;
    ChunkFault fault = ChunkFault::None;
    const bool read = blocks->Read(0, kSystemArea + k * 16, n, got.data(), &failed, &fault);
    if (read)
      EXPECT_TRUE(std::equal(got.begin(), got.end(), b.blocks.begin() + k * 16 * kBlockBytes))
          << "chunk " << k;
    else
      EXPECT_EQ(failed, kSystemArea + k * 16) << "chunk " << k;
    if (right(k)) {
      EXPECT_TRUE(read) << "chunk " << k;
    }
    if (fails(k)) {
      EXPECT_FALSE(read) << "chunk " << k;
    }
    if (fails(k) && why != ChunkFault::None && k == 5) {
      EXPECT_EQ(fault, why);
    }
  }
}

// Reads stream 0 of the image as a whole decode does. Result: the blocks
// handed out before it stopped (all when it did not).
int64_t WholeDecode(const std::string& path, ChunkFault* fault) {
  auto im = std::make_unique<DiscImage>();
  if (!OpenImage(path.c_str(), im.get())) return -1;
  BlockRun run{};
  run.blockSize = kBlockBytes;
  int n = ReadFirstRun(im.get(), &run);
  while (n > 0 && im->streams[0].blocksDone < im->streams[0].track->length) n = ReadNextRun(im.get(), &run);
  *fault = im->chunkFault;
  return im->streams[0].blocksDone;
}

// A byte changed in the middle of a High Compress chunk (the first from the
// middle on whose change shows: many decode whole to other bytes, which
// the format cannot see): the reader stops there, and of the random access
// only that chunk and those that refer to it (to the next chunk that stands
// alone) fail; a fresh open that reads them first gets the same.
TEST(StreamBlocks, ByteChangedInTheMiddleOfAHighCompressChunk) {
  TempDir dir;
  const std::string path = dir.File("x.vzi");
  Built b = HighCompressImage(4);
  ChunkFault fault = ChunkFault::None;
  bool shows = false;
  for (uint32_t at = (b.offsets[9] + b.offsets[10]) / 2; !shows && at < b.offsets[10]; at++) {
    b.image[at] ^= 0x10;
    WriteFileBytes(path, b.image);
    shows = WholeDecode(path, &fault) == kSystemArea + 9 * 16;
    if (!shows) b.image[at] ^= 0x10;
  }
  ASSERT_TRUE(shows);
  EXPECT_NE(fault, ChunkFault::None);
  ExpectChunks(
      path, b, [](int64_t k) { return k < 9 || k >= 12; }, [](int64_t k) { return k == 9; });
}

// A damaged chunk header misplaces every chunk after it for a reader that
// walks the headers: those the chunk table does not confirm are not
// handed out (nor is the damaged one). A table that does not agree with
// undamaged headers costs nothing.
TEST(StreamBlocks, DamagedHeaderMisplacesNothing) {
  struct Case {
    const char* name;
    uint32_t header;
    bool lz;
    ChunkFault why;
  };
  const Case cases[] = {{"LZ 0xFFFF", 0xFFFF, true, ChunkFault::Trailing},
                        {"LZ 0x8001", 0x8001, true, ChunkFault::NoTerminator},
                        {"LZ stored 0x7FFE", 0x7FFE, true, ChunkFault::Short},
                        {"High Compress 0xFFFF", 0xFFFF, false, ChunkFault::Trailing},
                        {"High Compress 0x8001", 0x8001, false, ChunkFault::None}};
  TempDir dir;
  for (const Case& c : cases) {
    Built b = c.lz ? LzImage() : HighCompressImage(4);
    PutLE(&b.image, b.offsets[5], c.header, 2);
    WriteFileBytes(dir.File("h.vzi"), b.image);
    SCOPED_TRACE(c.name);
    ExpectChunks(
        dir.File("h.vzi"), b, [](int64_t k) { return k < 5; }, [](int64_t k) { return k >= 5; }, c.why);
  }
  for (bool lz : {true, false}) {
    SCOPED_TRACE(lz ? "LZ, table zeroed" : "High Compress, table zeroed");
    Built b = lz ? LzImage() : HighCompressImage(4);
    for (size_t k = 1; k < b.offsets.size(); k++)
      PutLE(&b.image, b.offsets[0] - 4 * (b.offsets.size() + 1 - k), 0, 4);
    WriteFileBytes(dir.File("t.vzi"), b.image);
    ExpectChunks(
        dir.File("t.vzi"), b, [](int64_t) { return true; }, [](int64_t) { return false; });
  }
}

}  // namespace
