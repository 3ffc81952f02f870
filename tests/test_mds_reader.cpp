// MDS descriptors from the test writer, checked against the CUE/BIN of the
// same disc: a mode-1 track of 302 raw sectors, then 302 audio sectors after
// a stored pregap of 150.
#include <gtest/gtest.h>

#include <memory>

#include "disc_layout.h"
#include "foreign_images.h"
#include "image_builder.h"
#include "test_files.h"

namespace {

// Builds one two-track disc in a temporary folder and reads it both through a CUE sheet and
// through generated MDS descriptors. The constructor writes the same bytes as disc.mdf and
// disc.bin, then parses the sheet into `cue`, which serves as the reference layout. Each test
// hands descriptor bytes to Read, which stores them as disc.mds beside the data, and then inspects
// `layout` and `result`. Both are overwritten by the next Read, so checks must come before it.
// gtest builds a new fixture for each test, so a test may replace disc.mdf freely.
class MdsTest : public ::testing::Test {
 protected:
  MdsTest() {
    Bytes data = ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin"));
    Bytes audio = ReadFileBytes(TestDataPath("cue/libcdio/cdda.bin"));
    mdf = data;
    mdf.resize(mdf.size() + 150 * 2352, 0);
    mdf.insert(mdf.end(), audio.begin(), audio.end());
    WriteFileBytes(dir.File("disc.mdf"), mdf);
    WriteFileBytes(dir.File("disc.bin"), mdf);
    // The sheet's times count 75 frames a second from the file start: 00:04:02 is 4 * 75 + 2 =
    // 302, where the zeroed gap begins, and 00:06:02 is 452, where the audio begins.
    std::string sheet =
        "FILE disc.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
        "TRACK 02 AUDIO\nINDEX 00 00:04:02\nINDEX 01 00:06:02\n";
    WriteFileBytes(dir.File("disc.cue"), Bytes(sheet.begin(), sheet.end()));
    EXPECT_EQ(ReadCueSheet(dir.File("disc.cue").c_str(), cue.get()), ReadResult::Ok);
  }
  int Read(const Bytes& mds) {
    WriteFileBytes(dir.File("disc.mds"), mds);
    result = ReadMdsFile(dir.File("disc.mds").c_str(), layout.get());
    return result == ReadResult::Ok;
  }
  TempDir dir;
  Bytes mdf;
  ReadResult result = ReadResult::Ok;  // of the last Read
  std::unique_ptr<DiscLayout> layout = std::make_unique<DiscLayout>();
  std::unique_ptr<DiscLayout> cue = std::make_unique<DiscLayout>();
};

// Track 2 starts at sector 452 = 302 data + 150 gap, so its byte offset skips the stored gap; 452
// + 302 = 754 sectors is exactly the file's size.
const std::vector<MdsTrack> kDisc = {{0xAA, 0, 0x14, 1, 2352, 0, 0, 150, 302},
                                     {0xA9, 0, 0x10, 2, 2352, 452, 452 * 2352, 150, 302}};

TEST_F(MdsTest, SameTracksAsTheCue) {
  const std::pair<const char*, Bytes> files[] = {
      {"version 1.3, own name", MakeMds(1, 3, {kDisc}, "*.mdf")},
      {"version 1.5, name in UTF-16", MakeMds(1, 5, {kDisc}, "*.mdf", true)},
      {"named data file, other case", MakeMds(1, 3, {kDisc}, "DISC.MDF")},
  };
  for (const auto& [name, mds] : files) {
    ASSERT_EQ(Read(mds), 1) << name;
    EXPECT_EQ(LayoutDifferences(*layout, *cue), "") << name;
  }
}

TEST_F(MdsTest, SessionsAndSubChannelData) {
  // The same disc with 96 sub-channel bytes after every sector, and a second
  // session whose mode-2 track lies 11400 sectors after the first ends.
  Bytes withSub;
  // Needs `mdf` to be a whole number of 2352-byte sectors, since each step copies a full one.
  for (size_t i = 0; i < mdf.size(); i += 2352) {
    withSub.insert(withSub.end(), mdf.begin() + long(i), mdf.begin() + long(i + 2352));
    withSub.resize(withSub.size() + 96, 0xEE);
  }
  size_t second = withSub.size();
  withSub.resize(second + 100 * 2448, 0x22);
  WriteFileBytes(dir.File("disc.mdf"), withSub);
  std::vector<MdsTrack> first = kDisc;
  // Dividing first recovers the sector number: 452 * 2352 becomes 452, then 452 * 2448.
  for (MdsTrack& t : first) t.subChannel = 8, t.sectorSize = 2448, t.offset = t.offset / 2352 * 2448;
  // The 11400 sectors between sessions exist only in the disc address: the track's data follows
  // directly at byte `second`.
  MdsTrack mode2{0xEB, 8, 0x14, 3, 2448, 754 + 11400, second, 150, 100};
  ASSERT_EQ(Read(MakeMds(1, 3, {first, {mode2}}, "*.mdf")), 1);
  ASSERT_EQ(layout->trackCount, 3);
  EXPECT_EQ(layout->tracks[1].fileOffset, 452u * 2448);
  EXPECT_EQ(layout->tracks[1].sectorSize, 2448u);
  EXPECT_EQ(layout->tracks[2].kind, kLayoutMode2);
  EXPECT_EQ(layout->tracks[2].start, 754 + 11400);
  EXPECT_EQ(layout->tracks[2].fileOffset, second);
}

TEST_F(MdsTest, Refusals) {
  ASSERT_EQ(Read(MakeMds(2, 1, {kDisc}, "*.mdf")), 0);
  EXPECT_EQ(result, ReadResult::UnsupportedVersion);
  EXPECT_EQ(layout->refusal, kRefusedVersion);
  EXPECT_STREQ(layout->refusalDetail, "2.1");

  // Each case below starts from the 1.3 descriptor that SameTracksAsTheCue accepts, so the change
  // made to it is what causes the refusal.
  Bytes badSig = MakeMds(1, 3, {kDisc}, "*.mdf");
  badSig[0] = 'X';
  Bytes dvd = MakeMds(1, 3, {kDisc}, "*.mdf");
  PutLE(&dvd, 0x12, 0x10, 2);
  Bytes farSessions = MakeMds(1, 3, {kDisc}, "*.mdf");
  PutLE(&farSessions, 0x50, 0x7FFFFFF0, 4);
  Bytes manySessions = MakeMds(1, 3, {kDisc}, "*.mdf");
  PutLE(&manySessions, 0x14, 0xFFFF, 2);
  std::vector<MdsTrack> pastEnd = kDisc;
  // 452 + 303 = 755 sectors, one more than the data file holds.
  pastEnd[1].length = 303;
  std::vector<MdsTrack> subSize = kDisc;
  subSize[0].subChannel = 8;
  std::vector<MdsTrack> noMode = kDisc;
  noMode[0].mode = 0xA0;
  noMode[0].control = 0;
  std::vector<MdsTrack> backwards = {kDisc[1], kDisc[0]};
  const std::pair<const char*, Bytes> cases[] = {
      {"signature", badSig},
      {"a DVD", dvd},
      {"session blocks past the end", farSessions},
      {"more sessions than the file holds", manySessions},
      {"track past the end of the data file", MakeMds(1, 3, {pastEnd}, "*.mdf")},
      {"sub-channel flag with 2352-byte sectors", MakeMds(1, 3, {subSize}, "*.mdf")},
      {"no mode", MakeMds(1, 3, {noMode}, "*.mdf")},
      {"tracks out of order", MakeMds(1, 3, {backwards}, "*.mdf")},
      {"missing data file", MakeMds(1, 3, {kDisc}, "other.mdf")},
      {"too short", Bytes(20, 0)},
  };
  for (const auto& [name, mds] : cases) EXPECT_EQ(Read(mds), 0) << name;
}

}  // namespace
