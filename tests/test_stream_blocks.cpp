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

}  // namespace
