// The block pipeline that hands bytes to a consumer thread: blocks arrive
// whole and in order whatever sizes they were put in, a refusal drops every
// later block and shows in Put and Finish, bytes made in the block being
// filled go without a copy, and a pipeline left unfinished ends without
// hanging.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "block_pipeline.h"

namespace {

std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; i++) bytes[i] = uint8_t(i * 7 + i / 251);
  return bytes;
}

// Puts `total` bytes in pieces of `piece` and records the blocks consumed.
struct Consumed {
  std::vector<size_t> blockSizes;
  std::vector<uint8_t> received;
  bool finished = false;
};
Consumed PutInPieces(size_t blockBytes, size_t blocks, size_t total, size_t piece) {
  Consumed run;
  std::vector<uint8_t> bytes = Counting(total);
  {
    BlockPipeline pipeline(blockBytes, blocks, [&](const uint8_t* b, size_t size) {
      run.blockSizes.push_back(size);
      run.received.insert(run.received.end(), b, b + size);
      return true;
    });
    for (size_t at = 0; at < total; at += piece)
      EXPECT_TRUE(pipeline.Put(&bytes[at], std::min(piece, total - at)));
    run.finished = pipeline.Finish();
  }
  EXPECT_EQ(run.received, bytes);
  return run;
}

TEST(BlockPipeline, BlocksArriveWholeAndInOrder) {
  struct Case {
    const char* name;
    size_t blockBytes, blocks, total, piece;
    std::vector<size_t> sizes;
  } cases[] = {
      {"pieces smaller than a block", 100, 2, 350, 30, {100, 100, 100, 50}},
      {"pieces larger than a block", 100, 3, 350, 230, {100, 100, 100, 50}},
      {"an exact number of blocks", 64, 4, 256, 64, {64, 64, 64, 64}},
      {"one ring slot asked for: two are kept", 10, 1, 45, 7, {10, 10, 10, 10, 5}},
      {"nothing put", 16, 2, 0, 1, {}},
  };
  for (const Case& c : cases) {
    Consumed run = PutInPieces(c.blockBytes, c.blocks, c.total, c.piece);
    EXPECT_EQ(run.blockSizes, c.sizes) << c.name;
    EXPECT_TRUE(run.finished) << c.name;
  }
}

// Many blocks through a small ring: the producer waits for the consumer and
// nothing is lost or reordered.
TEST(BlockPipeline, SmallRingUnderLoad) {
  Consumed run = PutInPieces(512, 2, 1 << 20, 777);
  EXPECT_EQ(run.blockSizes.size(), size_t(2048));
}

// Bytes made where Room says, between bytes put from elsewhere: each piece
// made there is taken where it lies, and the blocks arrive whole and in order.
TEST(BlockPipeline, BytesMadeInTheRoom) {
  const std::vector<uint8_t> bytes = Counting(1000);
  std::vector<uint8_t> received;
  std::vector<size_t> rooms;
  {
    BlockPipeline pipeline(100, 3, [&](const uint8_t* b, size_t size) {
      received.insert(received.end(), b, b + size);
      return true;
    });
    for (size_t at = 0, i = 0; at < bytes.size(); i++) {
      size_t room;
      uint8_t* r = pipeline.Room(&room);
      rooms.push_back(room);
      const size_t n = std::min({room, size_t(30), bytes.size() - at});
      if (i % 2 == 0) {
        memcpy(r, &bytes[at], n);
        EXPECT_TRUE(pipeline.Put(r, n));
      } else {
        EXPECT_TRUE(pipeline.Put(&bytes[at], n));
      }
      at += n;
    }
    EXPECT_TRUE(pipeline.Finish());
  }
  EXPECT_EQ(received, bytes);
  EXPECT_EQ(std::vector<size_t>(rooms.begin(), rooms.begin() + 5),
            (std::vector<size_t>{100, 70, 40, 10, 100}));
}

TEST(BlockPipeline, RefusalDropsTheLaterBlocks) {
  std::vector<uint8_t> bytes = Counting(1000);
  int consumed = 0;
  bool lastPut = true;
  bool finished = true;
  {
    BlockPipeline pipeline(100, 2,
                           [&](const uint8_t*, size_t) { return ++consumed < 3; });  // refuses the third
    for (size_t at = 0; at < bytes.size(); at += 100) lastPut = pipeline.Put(&bytes[at], 100);
    finished = pipeline.Finish();
  }
  EXPECT_EQ(consumed, 3) << "no block after the refused one reaches the consumer";
  EXPECT_FALSE(lastPut);
  EXPECT_FALSE(finished);
}

// A producer that gives up (a failed read) destroys the pipeline without
// Finish: the blocks handed over are still consumed and nothing hangs.
TEST(BlockPipeline, EndsWithoutFinish) {
  std::vector<uint8_t> bytes = Counting(250);
  size_t received = 0;
  {
    BlockPipeline pipeline(100, 2, [&](const uint8_t*, size_t size) {
      received += size;
      return true;
    });
    pipeline.Put(bytes.data(), bytes.size());
  }
  EXPECT_EQ(received, 200u) << "the two whole blocks; the part block was never handed over";
}

}  // namespace
