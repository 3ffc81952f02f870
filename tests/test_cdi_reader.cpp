#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "disc_layout.h"
#include "foreign_images.h"
#include "test_files.h"

namespace {

class CdiTest : public ::testing::Test {
 protected:
  int Read(const Bytes& file, int layoutNumber = 0) {
    path = dir.File("disc.cdi");
    WriteFileBytes(path, file);
    return layoutNumber ? ReadCdiLayout(path.c_str(), layout.get(), layoutNumber)
                        : ReadCdiFile(path.c_str(), layout.get());
  }
  TempDir dir;
  std::string path;
  std::unique_ptr<DiscLayout> layout = std::make_unique<DiscLayout>();
};

const CdiTrackSpec kMode1{150, 1000, 1, 0, 1150, 0, 1150};
const CdiTrackSpec kAudio{150, 500, 0, 1150, 650, 2, 650};

TEST_F(CdiTest, EveryLayoutReadsItsOwnFiles) {
  for (int n = 1; n <= 5; n++) {
    CdiTrackSpec audio = kAudio;
    if (n == 1) audio.sizeCode = 3;  // 2352 in layout 1's table
    ASSERT_EQ(Read(MakeCdi(n, {{kMode1, audio}}, 4096)), 1) << n;
    ASSERT_EQ(layout->trackCount, 2) << n;
    const LayoutTrack& a = layout->tracks[0];
    EXPECT_EQ(a.kind, kLayoutMode1);
    EXPECT_EQ(a.sectorSize, 2048u);
    EXPECT_EQ(a.fileOffset, 150u * 2048);
    EXPECT_EQ(a.start, 0);
    EXPECT_EQ(a.length, 1000);
    const LayoutTrack& b = layout->tracks[1];
    EXPECT_EQ(b.kind, kLayoutAudio);
    EXPECT_EQ(b.sectorSize, 2352u);
    EXPECT_EQ(b.fileOffset, 1150ull * 2048 + 150 * 2352) << n;
    EXPECT_EQ(b.start, 1150);
    EXPECT_EQ(b.length, 500);
    EXPECT_EQ(std::string(b.filePath), path);
  }
}

TEST_F(CdiTest, LayoutIsFoundByItsStartMark) {
  Bytes file = MakeCdi(2, {{kMode1}}, 0);
  for (int n : {5, 4, 3}) EXPECT_EQ(Read(file, n), 0) << n;
  EXPECT_EQ(Read(file, 2), 1);
  EXPECT_EQ(Read(file), 1);
}

TEST_F(CdiTest, SecondSessionSkipsUnstoredSectors) {
  CdiTrackSpec first{150, 1650, 1, 0, 1800, 0, 1800};
  CdiTrackSpec second{150, 300, 2, 12700, 450, 1, 450};
  ASSERT_EQ(Read(MakeCdi(5, {{first}, {second}}, 0)), 1);
  ASSERT_EQ(layout->trackCount, 2);
  const LayoutTrack& t = layout->tracks[1];
  int64_t skipped = 304 * 1800 + 10900ll * 2352;
  EXPECT_EQ(int64_t(t.fileOffset), 12700ll * 2352 + 150 * 2336 - skipped);
  EXPECT_EQ(t.kind, kLayoutMode2);
  EXPECT_EQ(t.sectorSize, 2336u);
  EXPECT_EQ(t.start, 12700);
}

TEST_F(CdiTest, Refusals) {
  CdiTrackSpec mismatch = kMode1;
  mismatch.totalAgain = 1151;
  CdiTrackSpec zero = kMode1;
  zero.total = zero.totalAgain = 0;
  CdiTrackSpec badMode = kMode1;
  badMode.mode = 3;
  CdiTrackSpec badCode = kMode1;
  badCode.sizeCode = 3;  // fails in layouts 3 to 5
  for (const CdiTrackSpec& t : {mismatch, zero, badMode, badCode}) EXPECT_EQ(Read(MakeCdi(5, {{t}}, 0)), 0);
  std::vector<CdiTrackSpec> tooMany(100, kAudio);
  EXPECT_EQ(Read(MakeCdi(5, {tooMany}, 0)), 0) << "a 100th track";
  EXPECT_EQ(ReadCdiFile(dir.File("none.cdi").c_str(), layout.get()), 0);
}

TEST_F(CdiTest, OnlyRegularFilesAreRead) {
  MakeFifo(dir.File("fifo.cdi"));
  std::filesystem::create_directory(dir.File("folder.cdi"));
  for (std::string p : {dir.File("fifo.cdi"), dir.File("folder.cdi"), std::string("/dev/zero")})
    EXPECT_EQ(ResultWithin(10, [&] { return ReadCdiFile(p.c_str(), layout.get()); }), 0) << p;
}

TEST_F(CdiTest, DescriptorPastTheEndReadsNoSessions) {
  Bytes file(100, 0);
  file.insert(file.end(), {0xFF, 0xFF, 0x00, 0x00});
  EXPECT_EQ(Read(file), 1);
  EXPECT_EQ(layout->trackCount, 0);
}

}  // namespace
