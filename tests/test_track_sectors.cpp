// The sectors of a data track made from 2048-byte blocks a batch at a time
// on every core: whatever room the sink offers (around the reader's runs of
// 16 blocks and the batch), however a batch is cut between threads,
// for plain and compressed streams, the sink gets exactly the sectors one
// thread makes sector by sector; a short image puts every sector before the
// cut, and a stop ends the track after the batch it was asked in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>

#include "cd_address.h"
#include "compressed_track.h"
#include "disc_image.h"
#include "image_builder.h"
#include "mode1_maker.h"
#include "test_files.h"
#include "track_sectors.h"
#include "vzi_source.h"

namespace {

// Sector by sector on one thread: the sectors of `blocks` from address `first`.
Bytes OneByOne(const Bytes& blocks, uint32_t first) {
  const size_t count = blocks.size() / 2048;
  Bytes sectors(count * 2352);
  for (size_t i = 0; i < count; i++) Mode1Sector(&sectors[i * 2352], &blocks[i * 2048], first + uint32_t(i));
  return sectors;
}

TEST(Mode1Maker, EveryCutOfABatchMatchesOneThread) {
  const Bytes blocks = RandomBlocks(1000, 7);
  Mode1Maker maker;
  // One range, ranges of the least size, ranges one sector apart, a batch and more.
  for (size_t count : {1, 31, 32, 63, 64, 65, 97, 255, 447, 448, 449, 1000}) {
    const Bytes part(blocks.begin(), blocks.begin() + long(count) * 2048);
    Bytes out(count * 2352, 0xEE);
    maker.Make(out.data(), part.data(), count, 4500);
    EXPECT_EQ(out, OneByOne(part, 4500)) << count << " sectors, blocks back to back";
    // The blocks where runs leave them: here in reverse order.
    std::vector<const uint8_t*> where;
    Bytes reversed;
    for (size_t i = count; i-- > 0;) {
      where.push_back(&part[i * 2048]);
      reversed.insert(reversed.end(), part.begin() + long(i) * 2048, part.begin() + long(i + 1) * 2048);
    }
    std::fill(out.begin(), out.end(), 0xEE);
    maker.Make(out.data(), where.data(), count, 4500);
    EXPECT_EQ(out, OneByOne(reversed, 4500)) << count << " sectors, blocks by address";
  }
}

// Two callers at once (the mount's reading threads): the one that finds the
// helpers busy makes its sectors alone, and both come out right.
TEST(Mode1Maker, TwoCallersAtOnce) {
  const Bytes blocks = RandomBlocks(448, 9);
  const Bytes expected = OneByOne(blocks, 0);
  Mode1Maker maker;
  auto call = [&](bool* right) {
    Bytes out(448 * 2352);
    for (int i = 0; i < 40 && *right; i++) {
      maker.Make(out.data(), blocks.data(), 448, 0);
      *right = out == expected;
    }
  };
  bool first = true, second = true;
  std::thread other(call, &second);
  call(&first);
  other.join();
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
}

// The producer's progress: polls its stop as a host would, `stopAtPoll`
// (0: the first) on.
struct Polls : TrackProgress {
  explicit Polls(int stopAt = -1) : stopAt(stopAt) {}
  void Advance(int64_t, int64_t, int64_t) override {}
  bool Stopped() override { return stopAt >= 0 && polls++ >= stopAt; }
  int stopAt;
  int polls = 0;
};

// The image at `path` as the jobs that read it front to back open it.
std::unique_ptr<DiscSource> InOrder(const std::string& path) {
  auto image = std::make_unique<DiscImage>();
  if (OpenImage(path.c_str(), image.get()) != 1) return nullptr;
  return VziSource::Open(std::move(image), VziSource::Access::InOrder);
}

// Records the sectors put. Its room is the next of `rooms` in turn, a fresh
// buffer each time; counts how many batches were put from there.
class RoomSink : public SectorSink {
 public:
  explicit RoomSink(std::vector<size_t> rooms) : rooms_(std::move(rooms)) {}
  uint8_t* Room(size_t* count) override {
    *count = std::min(*count, rooms_[next_++ % rooms_.size()]);
    room_.assign(*count * 2352, 0xEE);
    return room_.data();
  }
  bool Put(const uint8_t* sectors, size_t count) override {
    if (sectors == room_.data()) {
      EXPECT_LE(count, room_.size() / 2352) << "no more than the room";
      fromRoom++;
    }
    received.insert(received.end(), sectors, sectors + count * 2352);
    return true;
  }
  Bytes received;
  int fromRoom = 0;

 private:
  std::vector<size_t> rooms_;
  size_t next_ = 0;
  Bytes room_;
};

// A disc of two data tracks, stored as `method` codes them: blocks 16 to
// 516 of the first (its system area made by the reader; 516 sectors end
// inside a batch), then 100 blocks after a gap of 150.
struct TwoTracks {
  Bytes first = TextBlocks(500), second = RandomBlocks(100, 3);
  std::string Write(const TempDir& dir, int method) {
    HighCompressEncoder hc;
    Bytes a = method == 0 ? first : CompressedStream(first, 2048, method, 10102, &hc);
    Bytes b = method == 0 ? second : CompressedStream(second, 2048, method, 10102 + uint32_t(a.size()), &hc);
    const uint8_t mode = uint8_t(method == 0 ? 0 : method == 1 ? 1 : 5);
    Bytes image =
        MultiTrackImage({{0x41, MsfFromBlock(16), 16, 516, mode, 10102, ""},
                         {0x41, MsfFromBlock(666), 666, 766, mode, 10102 + uint32_t(a.size()), ""}});
    Append(&image, a);
    Append(&image, b);
    const std::string path = dir.File("two.vzi");
    WriteFileBytes(path, image);
    return path;
  }
  // The sectors -c makes of both tracks, the gap with the second.
  Bytes Sectors() const {
    Bytes disc = OneByOne(Bytes(16 * 2048, 0), 0);
    Append(&disc, OneByOne(first, 16));
    for (uint32_t block = 516; block < 666; block++) {
      Bytes gap(2352);
      GapSector(gap.data(), block, 1);
      Append(&disc, gap);
    }
    Append(&disc, OneByOne(second, 666));
    return disc;
  }
};

TEST(DataTrackSectors, EveryRoomGivesTheSectorsOfOneThread) {
  struct Case {
    const char* name;
    std::vector<size_t> rooms;
    bool coded;  // also for compressed streams, whose runs the read-ahead hands out
  } cases[] = {
      {"whole batches (the first track ends inside one)", {kSectorBatch}, true},
      {"rooms cutting the reader's runs", {37, 5, kSectorBatch, 150}, true},
      {"a sector at a time", {1}, false},
      {"a run at a time", {16}, false},
      {"one sector past a run", {17}, false},
      {"cut unevenly between the threads", {kSectorBatch - 1, 65, 97}, false},
  };
  TempDir dir;
  TwoTracks disc;
  const Bytes expected = disc.Sectors();
  for (int method : {0, 1, 2}) {
    const std::string path = disc.Write(dir, method);
    for (const Case& c : cases) {
      if (method != 0 && !c.coded) continue;
      const std::string name = std::string(c.name) + ", method " + std::to_string(method);
      std::unique_ptr<DiscSource> source = InOrder(path);
      ASSERT_TRUE(source) << name;
      Polls polls;
      RoomSink sink(c.rooms);
      TrackSectors one = ProduceTrackSectors(*source, 0, &sink, &polls);
      TrackSectors two = ProduceTrackSectors(*source, 1, &sink, &polls);
      EXPECT_EQ(one.end, TrackEnd::Done) << name;
      EXPECT_EQ(two.end, TrackEnd::Done) << name;
      EXPECT_EQ(one.mode, 1) << name;
      ASSERT_EQ(sink.received.size(), expected.size()) << name;
      EXPECT_TRUE(sink.received == expected) << name;
      EXPECT_GT(sink.fromRoom, 0) << name << ": the sectors were made where the sink offered";
    }
  }
}

// An image cut inside the first track: every whole block before the cut is
// put as its sector, and the track says how many are missing.
TEST(DataTrackSectors, ShortImagePutsEverySectorBeforeTheCut) {
  TempDir dir;
  TwoTracks disc;
  const std::string path = disc.Write(dir, 0);
  Bytes image = ReadFileBytes(path);
  image.resize(10102 + 300 * 2048 + 100);  // 300 whole blocks of the first track
  WriteFileBytes(path, image);
  for (size_t room : {kSectorBatch, size_t(37)}) {
    std::unique_ptr<DiscSource> source = InOrder(path);
    ASSERT_TRUE(source);
    Polls polls;
    RoomSink sink({room});
    TrackSectors one = ProduceTrackSectors(*source, 0, &sink, &polls);
    EXPECT_EQ(one.end, TrackEnd::Short) << room;
    EXPECT_EQ(one.block, 200) << room;
    const Bytes expected = disc.Sectors();
    EXPECT_TRUE(sink.received == Bytes(expected.begin(), expected.begin() + (16 + 300) * 2352))
        << room << ": " << sink.received.size() / 2352 << " sectors";
  }
}

// A stop asked for in the middle of a track ends it after the batch it was
// asked in: nothing after it is made.
TEST(DataTrackSectors, StopInTheMiddle) {
  TempDir dir;
  TwoTracks disc;
  const std::string path = disc.Write(dir, 0);
  std::unique_ptr<DiscSource> source = InOrder(path);
  ASSERT_TRUE(source);
  Polls polls(1);  // after the second batch
  RoomSink sink({100});
  TrackSectors one = ProduceTrackSectors(*source, 0, &sink, &polls);
  EXPECT_EQ(one.end, TrackEnd::Stopped);
  const Bytes expected = disc.Sectors();
  EXPECT_TRUE(sink.received == Bytes(expected.begin(), expected.begin() + 2 * 100 * 2352))
      << sink.received.size() / 2352 << " sectors";
}

// A WAV that loses sound after the disc was opened (cut while mounted, or
// while -c reads it): the sectors it no longer holds are a fault that names
// the first of them, never silence; the sectors before the cut come out.
TEST(VziSourceAudio, WavCutAfterOpeningIsAFault) {
  TempDir dir;
  Bytes wav = PcmWav(100 * 2352);
  for (size_t i = 44; i < wav.size(); i++) wav[i] = uint8_t(i * 7 + i / 2352);
  Bytes image = MultiTrackImage(
      {{0x41, MsfFromBlock(16), 16, 40, 0, 10102, ""}, {0x01, MsfFromBlock(190), 190, 290, 2, 0, "a.wav"}});
  Append(&image, NumberedBlocks(16, 24, 2048));
  WriteFileBytes(dir.File("a.vzi"), image);
  for (auto access : {VziSource::Access::InOrder, VziSource::Access::AtRandom}) {
    WriteFileBytes(dir.File("a.wav"), wav);
    auto opened = std::make_unique<DiscImage>();
    ASSERT_EQ(OpenImage(dir.File("a.vzi").c_str(), opened.get()), 1);
    std::unique_ptr<DiscSource> source = VziSource::Open(std::move(opened), access);
    ASSERT_TRUE(source);
    ASSERT_EQ(truncate(dir.File("a.wav").c_str(), 44 + 60 * 2352 + 100), 0);
    Bytes out(40 * 2352);
    ReadFault fault;
    ASSERT_TRUE(source->Read(1, 10, 40, out.data(), &fault));
    EXPECT_TRUE(out == Bytes(wav.begin() + 44 + 10 * 2352, wav.begin() + 44 + 50 * 2352));
    EXPECT_FALSE(source->Read(1, 50, 40, out.data(), &fault));
    EXPECT_EQ(fault.why, ReadFault::Why::AudioCut);
    EXPECT_EQ(fault.block, 60);
  }
}

}  // namespace
