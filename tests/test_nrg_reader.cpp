#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "disc_layout.h"
#include "foreign_images.h"
#include "test_files.h"

namespace {

class NrgTest : public ::testing::Test {
 protected:
  int Read(const Bytes& file) {
    path = dir.File("disc.nrg");
    WriteFileBytes(path, file);
    return ReadNrgFile(path.c_str(), layout.get());
  }
  TempDir dir;
  std::string path;
  std::unique_ptr<DiscLayout> layout = std::make_unique<DiscLayout>();
};

// Lead-in, index 0 and 1 of one mode-1 track, lead-out at 10:02:00.
const std::vector<NrgCue> kOneTrack = {
    {0x41, 0x00, 0x00, 0}, {0x41, 0x01, 0x00, 0}, {0x41, 0x01, 0x01, 150}, {0x41, 0xAA, 0x01, 10 * 4500 + 150}};

TEST_F(NrgTest, OneTrackWithDaoi) {
  ASSERT_EQ(Read(MakeNrg(1000, {NrgCues(kOneTrack), NrgDaoi({{2048, 307200}}), NrgEnd()})), 1);
  ASSERT_EQ(layout->trackCount, 1);
  const LayoutTrack& t = layout->tracks[0];
  EXPECT_EQ(t.kind, kLayoutMode1);
  EXPECT_EQ(t.start, 0);
  EXPECT_EQ(t.length, 45000);
  EXPECT_EQ(t.sectorSize, 2048u);
  EXPECT_EQ(t.fileOffset, 307200u);
  EXPECT_EQ(std::string(t.filePath), path);
}

TEST_F(NrgTest, OneTrackWithoutDaoi) {
  ASSERT_EQ(Read(MakeNrg(1000, {NrgCues(kOneTrack), NrgEnd()})), 1);
  EXPECT_EQ(layout->tracks[0].sectorSize, 2352u);
  EXPECT_EQ(layout->tracks[0].fileOffset, 150u * 2352);
}

TEST_F(NrgTest, DataThenAudio) {
  std::vector<NrgCue> cues = {{0x41, 0x00, 0x00, 0},        {0x41, 0x01, 0x00, 0},
                              {0x41, 0x01, 0x01, 150},      {0x01, 0x02, 0x00, 20 * 4500},
                              {0x01, 0x02, 0x01, 20 * 4500 + 150}, {0x01, 0xAA, 0x01, 30 * 4500}};
  ASSERT_EQ(Read(MakeNrg(0, {NrgCues(cues), NrgDaoi({{2048, 0}, {2352, 5000}}), NrgChunk("SINF", Bytes(4, 0)),
                              NrgEnd()})), 1);
  ASSERT_EQ(layout->trackCount, 2);
  EXPECT_EQ(layout->tracks[0].length, 89850);
  EXPECT_EQ(layout->tracks[1].start, 90000);
  EXPECT_EQ(layout->tracks[1].kind, kLayoutAudio);
  EXPECT_EQ(layout->tracks[1].fileOffset, 5000u);
  EXPECT_EQ(layout->tracks[1].length, 30 * 4500 - 150 - 90000);
}

TEST_F(NrgTest, EtnfAfterDaoiAppendsTracks) {
  Bytes file = MakeNrg(0, {NrgCues(kOneTrack), NrgDaoi({{2048, 0}}),
                           NrgEtnfChunk({{1000, 2048 * 400, 0, 50000}, {9000, 2352 * 300, 7, 60000}}), NrgEnd()});
  ASSERT_EQ(Read(file), 1);
  ASSERT_EQ(layout->trackCount, 3);
  EXPECT_EQ(layout->tracks[1].kind, kLayoutMode1);
  EXPECT_EQ(layout->tracks[1].sectorSize, 2048u);
  EXPECT_EQ(layout->tracks[1].length, 250);
  EXPECT_EQ(layout->tracks[1].start, 50000);
  EXPECT_EQ(layout->tracks[2].kind, kLayoutAudio);
  EXPECT_EQ(layout->tracks[2].fileOffset, 9000u);
}

TEST_F(NrgTest, RefusalsAndTinf) {
  std::vector<NrgCue> stopped = kOneTrack;
  stopped[2].control = 0x04;
  const std::pair<const char*, Bytes> cases[] = {
      {"ETNF first", MakeNrg(0, {NrgEtnfChunk({{0, 2048, 0, 0}}), NrgEnd()})},
      {"control 0x04", MakeNrg(0, {NrgCues(stopped), NrgEnd()})},
      {"unknown chunk after CUES", MakeNrg(0, {NrgCues(kOneTrack), NrgChunk("XXXX", {}), NrgEnd()})},
      {"unknown chunk later", MakeNrg(0, {NrgCues(kOneTrack), NrgDaoi({{2048, 0}}), NrgChunk("ABCD", {})})},
      {"CUES larger than the file", MakeNrg(0, {Bytes{'C', 'U', 'E', 'S', 0x7F, 0, 0, 0}})},
      {"too short", Bytes{1, 2}},
  };
  for (const auto& [name, file] : cases) EXPECT_EQ(Read(file), 0) << name;
  WriteFileBytes(dir.File("t.nrg"), MakeNrg(100, {NrgChunk("TINF", Bytes(12, 0)), NrgEnd()}));
  EXPECT_EQ(NrgStartsWithTinf(dir.File("t.nrg").c_str()), 1);
  EXPECT_EQ(ReadNrgFile(dir.File("t.nrg").c_str(), layout.get()), 0);
  EXPECT_EQ(NrgStartsWithTinf(path.c_str()), 0);
  std::vector<NrgCue> many = {{0x41, 0, 0, 0}, {0x41, 1, 0, 0}};
  for (int i = 0; i < 100; i++) many.push_back({0x01, 0x01, 0x01, 150 + i}), many.push_back({0x01, 0x01, 0x00, 151 + i});
  EXPECT_EQ(Read(MakeNrg(0, {NrgCues(many), NrgEnd()})), 0) << "more than 99 tracks";
}

TEST_F(NrgTest, OnlyRegularFilesAreRead) {
  MakeFifo(dir.File("fifo.nrg"));
  std::filesystem::create_directory(dir.File("folder.nrg"));
  for (std::string p : {dir.File("fifo.nrg"), dir.File("folder.nrg"), std::string("/dev/zero")}) {
    EXPECT_EQ(ResultWithin(10, [&] { return ReadNrgFile(p.c_str(), layout.get()); }), 0) << p;
    EXPECT_EQ(ResultWithin(10, [&] { return NrgStartsWithTinf(p.c_str()); }), 0) << p;
  }
}

}  // namespace
