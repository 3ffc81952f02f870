// The DiscJuggler CDI reader: every layout version and its start mark, sessions,
// sub-channel sectors, and the refusals with their reasons.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "disc_layout.h"
#include "foreign_images.h"
#include "image_builder.h"
#include "test_files.h"

namespace {

// Builds small CDI files in memory, writes them to a temporary folder and checks the tracks the
// reader finds there or the reason it refuses. Tests go through Read, which stores the bytes as
// disc.cdi and fills the one layout the fixture keeps, so their expectations look at the layout
// after the latest call. The first tests use images from MakeCdi, built for a layout numbered 1 to
// 5; the later ones use MakeCdiVersioned, where a version word and real sector bytes are given.
// Expected file offsets are sums over the sectors stored before a track.
class CdiTest : public ::testing::Test {
 protected:
  // Returns 1 when the file was read and 0 when not. With a layout number that layout alone is
  // tried and result keeps its old value, so result may be checked only after a call without one.
  int Read(const Bytes& file, int layoutNumber = 0) {
    path = dir.File("disc.cdi");
    WriteFileBytes(path, file);
    return layoutNumber ? ReadCdiLayout(path.c_str(), layout.get(), layoutNumber)
                        : (result = ReadCdiFile(path.c_str(), layout.get())) == ReadResult::Ok;
  }
  TempDir dir;
  std::string path;
  ReadResult result = ReadResult::Ok;  // of the last Read of the whole file
  // Reused by successive reads: a loop expecting two tracks each round also shows that a read does
  // not add to the tracks left by the one before.
  std::unique_ptr<DiscLayout> layout = std::make_unique<DiscLayout>();
};

// The total, given twice, is pregap plus length: 150 + 1000 = 1150, which is also where kAudio
// starts.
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
    // The first track's 1150 sectors of 2048 bytes come first, then this track's own pregap of 150
    // sectors of 2352: 2355200 + 352800 = 2708000.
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
  // Taking this from 12700 sectors of 2352 leaves what the file really holds: 304 is 2352 - 2048
  // for each of the first track's 1800 sectors, and 10900 is the unstored gap, 12700 - 1800. The
  // data then starts at 1800 * 2048 + 150 * 2336 = 4036800.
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
  // Both totals change together, so they still agree and the refusal comes from the zero itself.
  zero.total = zero.totalAgain = 0;
  CdiTrackSpec badMode = kMode1;
  badMode.mode = 3;
  CdiTrackSpec badCode = kMode1;
  badCode.sizeCode = 3;  // fails in layouts 3 to 5
  for (const CdiTrackSpec& t : {mismatch, zero, badMode, badCode}) EXPECT_EQ(Read(MakeCdi(5, {{t}}, 0)), 0);
  std::vector<CdiTrackSpec> tooMany(100, kAudio);
  EXPECT_EQ(Read(MakeCdi(5, {tooMany}, 0)), 0) << "a 100th track";
  EXPECT_EQ(ReadCdiFile(dir.File("none.cdi").c_str(), layout.get()), ReadResult::Unreadable);
}

TEST_F(CdiTest, OnlyRegularFilesAreRead) {
  MakeFifo(dir.File("fifo.cdi"));
  std::filesystem::create_directory(dir.File("folder.cdi"));
  for (std::string p : {dir.File("fifo.cdi"), dir.File("folder.cdi"), std::string("/dev/zero")})
    EXPECT_EQ(ResultWithin(10, [&] { return (ReadCdiFile(p.c_str(), layout.get()) == ReadResult::Ok); }), 0)
        << p;
}

TEST_F(CdiTest, DescriptorPastTheEndReadsNoSessions) {
  Bytes file(100, 0);
  // The last four bytes, low byte first, give 65535, far beyond this file of 104 bytes.
  file.insert(file.end(), {0xFF, 0xFF, 0x00, 0x00});
  EXPECT_EQ(Read(file), 1);
  EXPECT_EQ(layout->trackCount, 0);
}

// ---- files of the later programs, checked against the CUE/BIN of the same
// disc: a mode-1 track of 302 raw sectors, then 302 audio sectors after a
// pregap of 150. The file holds each track's pregap and sectors in a row.
TEST_F(CdiTest, VersionedFilesGiveTheTracksOfTheCue) {
  Bytes data = ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin"));
  Bytes audio = ReadFileBytes(TestDataPath("cue/libcdio/cdda.bin"));
  Bytes sectors(150 * 2352, 0);
  sectors.insert(sectors.end(), data.begin(), data.end());
  sectors.resize(sectors.size() + 150 * 2352, 0);
  sectors.insert(sectors.end(), audio.begin(), audio.end());
  // The BIN leaves out the first track's pregap, so INDEX 01 00:00:00 falls on its first byte.
  WriteFileBytes(dir.File("disc.bin"), Bytes(sectors.begin() + 150 * 2352, sectors.end()));
  std::string sheet =
      "FILE disc.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
      "TRACK 02 AUDIO\nINDEX 00 00:04:02\nINDEX 01 00:06:02\n";
  WriteFileBytes(dir.File("disc.cue"), Bytes(sheet.begin(), sheet.end()));
  auto cue = std::make_unique<DiscLayout>();
  ASSERT_EQ(ReadCueSheet(dir.File("disc.cue").c_str(), cue.get()), ReadResult::Ok);

  struct Case {
    const char* name;
    uint32_t version;
    bool marker, extra;
  } cases[] = {
      {"3.5", 0x80000006, false, true},
      {"4", 0x80000006, true, true},
      {"3.0", 0x80000005, false, false},
      {"2.0", 0x80000004, false, false},
  };
  for (const Case& c : cases) {
    // The second track's 452 is 150 + 302, the sectors before it in the file, and equals INDEX 01
    // 00:06:02 of the sheet: 6 * 75 + 2.
    std::vector<CdiTrackV35> tracks = {{150, 302, 1, 0, 2, c.marker, c.extra},
                                       {150, 302, 0, 452, 2, c.marker, false}};
    ASSERT_EQ(Read(MakeCdiVersioned(c.version, {tracks}, sectors)), 1) << c.name;
    EXPECT_EQ(LayoutDifferences(*layout, *cue), "") << c.name;
  }
}

TEST_F(CdiTest, VersionedSessionsAndSubChannelSectors) {
  // Session 2 begins 11400 sectors after session 1 ends; its sectors follow in the file.
  Bytes sectors((150 + 100) * 2448 + (150 + 50) * 2048, 0x11);
  // 11650 is the 150 + 100 sectors of session 1 plus the gap of 11400. The gap takes no room in
  // the file, so the offset expected below counts only 250 sectors before session 2.
  std::vector<std::vector<CdiTrackV35>> sessions = {{{150, 100, 0, 0, 4}}, {{150, 50, 2, 11650, 0}}};
  ASSERT_EQ(Read(MakeCdiVersioned(0x80000006, sessions, sectors)), 1);
  ASSERT_EQ(layout->trackCount, 2);
  EXPECT_EQ(layout->tracks[0].sectorSize, 2448u);
  EXPECT_EQ(layout->tracks[0].fileOffset, 150u * 2448);
  EXPECT_EQ(layout->tracks[1].kind, kLayoutMode2);
  EXPECT_EQ(layout->tracks[1].start, 11650);
  EXPECT_EQ(layout->tracks[1].fileOffset, 250u * 2448 + 150 * 2048);
  EXPECT_EQ(layout->tracks[1].length, 50);
}

TEST_F(CdiTest, VersionedRefusals) {
  Bytes sectors(1000 * 2352, 0);
  std::vector<CdiTrackV35> one = {{150, 100, 1, 0, 2}};
  Bytes unknown = MakeCdiVersioned(0x80000007, {one}, sectors);
  ASSERT_EQ(Read(unknown), 0);
  EXPECT_EQ(result, ReadResult::UnsupportedVersion);
  EXPECT_EQ(layout->refusal, kRefusedVersion);
  EXPECT_STREQ(layout->refusalDetail, "0x80000007");
  Bytes pastEnd = MakeCdiVersioned(0x80000006, {one}, sectors);
  PutLE(&pastEnd, pastEnd.size() - 4, 0x7FFFFFFF, 4);
  const std::pair<const char*, Bytes> cases[] = {
      {"descriptor offset past the start", pastEnd},
      {"sectors past the descriptor", MakeCdiVersioned(0x80000006, {{{150, 900, 1, 0, 2}}}, sectors)},
      {"unknown size code", MakeCdiVersioned(0x80000006, {{{150, 100, 1, 0, 5}}}, sectors)},
      {"unknown mode", MakeCdiVersioned(0x80000006, {{{150, 100, 3, 0, 2}}}, sectors)},
      {"a session without tracks", MakeCdiVersioned(0x80000006, {std::vector<CdiTrackV35>(0)}, sectors)},
  };
  for (const auto& [name, file] : cases) EXPECT_EQ(Read(file), 0) << name;
  // A hundred one-sector tracks fit easily in the stored bytes, which leaves their number as the
  // cause of the refusal.
  Bytes many =
      MakeCdiVersioned(0x80000006, {std::vector<CdiTrackV35>(100, CdiTrackV35{0, 1, 0, 0, 0})}, sectors);
  EXPECT_EQ(Read(many), 0) << "a 100th track";
}

}  // namespace
