// Compressed chunks read ahead and decoded on all cores: for LZ and High
// Compress tracks of every length around the batch sizes, the runs come
// out as decoding chunk by chunk gives them, in order, and the read-ahead
// never reads into the next track, which reads as it would alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cd_address.h"
#include "compressed_track.h"
#include "disc_image.h"
#include "image_builder.h"
#include "test_files.h"

namespace {

// The blocks of the current stream from its first run on (a first track's
// 16 system-area blocks dropped), and the run sizes.
Bytes ReadStream(DiscImage* image, std::string* sizes) {
  StreamRecord* s = image->currentStream;
  BlockRun run{};
  run.blockSize = 2048;
  Bytes data;
  bool first = s->track->number == 0;
  for (int n = ReadFirstRun(image, &run); n > 0; n = ReadNextRun(image, &run)) {
    if (!first) data.insert(data.end(), run.buffer.begin(), run.buffer.begin() + size_t(n) * 2048);
    if (!first) *sizes += std::to_string(n) + " ";
    first = false;
    if (s->blocksDone >= s->track->length) break;
  }
  return data;
}

std::string ExpectedSizes(int blocks) {
  std::string sizes;
  for (; blocks > 0; blocks -= 16) sizes += std::to_string(blocks < 16 ? blocks : 16) + " ";
  return sizes;
}

TEST(ChunkReadAhead, EveryLengthAroundTheBatches) {
  TempDir dir;
  // A batch holds 8 LZ chunks or 16 High Compress chunks per core.
  const int chunkCounts[] = {1, 15, 16, 17, 31, 33};
  for (int method : {1, 2}) {
    for (int chunks : chunkCounts) {
      for (int tail : {0, 5}) {  // a last chunk full or short
        const int blocks = chunks * 16 - (tail ? 16 - tail : 0);
        const std::string name =
            std::string(method == 1 ? "LZ " : "HC ") + std::to_string(blocks) + " blocks";
        Bytes a = TextBlocks(blocks);
        HighCompressEncoder hc;
        Bytes streamA = CompressedStream(a, 2048, method, 10102, &hc);
        // The next track: uncompressed blocks right behind the chunks.
        Bytes b = NumberedBlocks(1000, 20, 2048);
        uint32_t lenA = uint32_t(blocks) + 16, offB = 10102 + uint32_t(streamA.size()), startB = lenA + 150;
        Bytes image =
            MultiTrackImage({{0x41, MsfFromBlock(16), 16, lenA, uint8_t(method == 1 ? 1 : 5), 10102, ""},
                             {0x41, MsfFromBlock(startB), startB, startB + 20, 0, offB, ""}});
        Append(&image, streamA);
        Append(&image, b);
        std::string path = dir.File("r.vzi");
        WriteFileBytes(path, image);
        auto im = std::make_unique<DiscImage>();
        ASSERT_EQ(OpenImage(path.c_str(), im.get()), 1) << name;
        std::string sizes;
        EXPECT_EQ(ReadStream(im.get(), &sizes), a) << name;
        EXPECT_EQ(sizes, ExpectedSizes(blocks)) << name;
        ASSERT_EQ(NextStream(im.get()), 1) << name;
        sizes.clear();
        EXPECT_EQ(ReadStream(im.get(), &sizes), b) << name << ": the next track";
        CloseImage(im.get());
      }
    }
  }
}

}  // namespace
