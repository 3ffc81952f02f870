// The Nero NRG reader: DAOI and ETNF chunks, data then audio, sessions and their
// addresses, and the refusals of later versions and damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "disc_layout.h"
#include "foreign_images.h"
#include "test_files.h"

namespace {

// Checks how NRG images become a DiscLayout, by building small images in memory, writing them to a
// temporary folder and reading them back. Read puts its images in the same disc.nrg and fills the
// same layout, so the checks after it concern the last image read. The tests directly on NrgTest
// use made-up addresses. NrgSameDisc adds two real sector files, from which it builds several
// images of one disc and a CUE sheet to compare them with.
class NrgTest : public ::testing::Test {
 protected:
  int Read(const Bytes& file) {
    path = dir.File("disc.nrg");
    WriteFileBytes(path, file);
    result = ReadNrgFile(path.c_str(), layout.get());
    return result == ReadResult::Ok;
  }
  TempDir dir;
  std::string path;
  ReadResult result = ReadResult::Ok;  // of the last Read
  std::unique_ptr<DiscLayout> layout = std::make_unique<DiscLayout>();
};

// Lead-in, index 0 and 1 of one mode-1 track, lead-out at 10:02:00.
const std::vector<NrgCue> kOneTrack = {{0x41, 0x00, 0x00, 0},
                                       {0x41, 0x01, 0x00, 0},
                                       {0x41, 0x01, 0x01, 150},
                                       {0x41, 0xAA, 0x01, 10 * 4500 + 150}};

// Cue addresses run 150 ahead of the layout's: index 1 at 150 gives start 0, and the lead-out at
// 45150 gives 45150 - 150 = 45000 sectors. Sector size and file offset come from the DAOI entry.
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

// With no DAOI chunk the sectors count as raw ones of 2352 bytes, and the file offset follows from
// the cue address of index 1: 150 * 2352 = 352800.
TEST_F(NrgTest, OneTrackWithoutDaoi) {
  ASSERT_EQ(Read(MakeNrg(1000, {NrgCues(kOneTrack), NrgEnd()})), 1);
  EXPECT_EQ(layout->tracks[0].sectorSize, 2352u);
  EXPECT_EQ(layout->tracks[0].fileOffset, 150u * 2352);
}

TEST_F(NrgTest, DataThenAudio) {
  std::vector<NrgCue> cues = {{0x41, 0x00, 0x00, 0},
                              {0x41, 0x01, 0x00, 0},
                              {0x41, 0x01, 0x01, 150},
                              {0x01, 0x02, 0x00, 20 * 4500},
                              {0x01, 0x02, 0x01, 20 * 4500 + 150},
                              {0x01, 0xAA, 0x01, 30 * 4500}};
  ASSERT_EQ(Read(MakeNrg(0, {NrgCues(cues), NrgDaoi({{2048, 0}, {2352, 5000}}), NrgChunk("SINF", Bytes(4, 0)),
                             NrgEnd()})),
            1);
  ASSERT_EQ(layout->trackCount, 2);
  // The data track ends at the audio's index 0, not at its index 1: 90000 - 150 = 89850. The
  // pregap belongs to neither track.
  EXPECT_EQ(layout->tracks[0].length, 89850);
  EXPECT_EQ(layout->tracks[1].start, 90000);
  EXPECT_EQ(layout->tracks[1].kind, kLayoutAudio);
  EXPECT_EQ(layout->tracks[1].fileOffset, 5000u);
  // The lead-out at 135000 is layout address 134850, which leaves 134850 - 90000 = 44850 sectors.
  EXPECT_EQ(layout->tracks[1].length, 30 * 4500 - 150 - 90000);
}

TEST_F(NrgTest, EtnfAfterDaoiAppendsTracks) {
  // An ETNF entry gives file offset, length in bytes, mode and start. The mode sets the sector
  // size that turns bytes into sectors: mode 0 makes 2048 * 400 bytes 400 mode-1 sectors. The DAOI
  // track keeps index 0, so the two entries land at 1 and 2.
  Bytes file =
      MakeNrg(0, {NrgCues(kOneTrack), NrgDaoi({{2048, 0}}),
                  NrgEtnfChunk({{1000, 2048 * 400, 0, 50000}, {9000, 2352 * 300, 7, 60000}}), NrgEnd()});
  ASSERT_EQ(Read(file), 1);
  ASSERT_EQ(layout->trackCount, 3);
  EXPECT_EQ(layout->tracks[1].kind, kLayoutMode1);
  EXPECT_EQ(layout->tracks[1].sectorSize, 2048u);
  EXPECT_EQ(layout->tracks[1].length, 400) << "track-at-once files store no pregap";
  EXPECT_EQ(layout->tracks[1].start, 50000);
  EXPECT_EQ(layout->tracks[2].kind, kLayoutAudio);
  EXPECT_EQ(layout->tracks[2].fileOffset, 9000u);
  EXPECT_EQ(layout->tracks[2].start, 60150) << "the pregap before it, not counted by the file";
}

// ---- later versions, each checked against the CUE/BIN of the same disc:
// a mode-1 track of 302 raw sectors, then an audio track of 302 sectors with
// a pregap of 150.
class NrgSameDisc : public NrgTest {
 protected:
  // The base class has made dir by now, so files can be written here. Read touches only disc.nrg,
  // which leaves the BIN and the CUE as they are for the whole test.
  NrgSameDisc() {
    data = ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin"));
    audio = ReadFileBytes(TestDataPath("cue/libcdio/cdda.bin"));
    Bytes bin = data;
    // The zero sectors are the audio's pregap. They begin at sector 302, which is 00:04:02 (4 * 75
    // + 2), and the audio follows at 452, which is 00:06:02, as the sheet says.
    bin.resize(bin.size() + 150 * 2352, 0);
    bin.insert(bin.end(), audio.begin(), audio.end());
    WriteFileBytes(dir.File("disc.bin"), bin);
    std::string sheet =
        "FILE disc.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
        "TRACK 02 AUDIO\nINDEX 00 00:04:02\nINDEX 01 00:06:02\n";
    WriteFileBytes(dir.File("disc.cue"), Bytes(sheet.begin(), sheet.end()));
    // EXPECT and not ASSERT, because gtest's fatal checks return from the function and cannot be
    // used in a constructor.
    EXPECT_EQ(ReadCueSheet(dir.File("disc.cue").c_str(), cue.get()), ReadResult::Ok);
  }
  // The disc-at-once chunks; `before` sectors stored ahead of LBA 0.
  std::vector<Bytes> DaoChunks(uint8_t audioControl, uint64_t before) {
    // CUEX takes signed addresses counted from LBA 0; DAOX takes byte offsets in the file for
    // index 0, index 1 and the end of a track. With 150 sectors stored ahead, b is 352800 and the
    // DAOX offsets move by it, while the CUEX addresses stay the same.
    const uint64_t s = 2352, b = before * s;
    return {NrgCuex({{0x41, 0, 0, -150},
                     {0x41, 1, 0, -150},
                     {0x41, 1, 1, 0},
                     {audioControl, 2, 0, 302},
                     {audioControl, 2, 1, 452},
                     {audioControl, 0xAA, 1, 754}}),
            NrgDaox({{2352, 0x05, 0, b, b + 302 * s}, {2352, 0x07, b + 302 * s, b + 452 * s, b + 754 * s}}),
            NrgChunk("CDTX", Bytes(18 * 3, 0x8F)),
            NrgChunk("SINF", {0, 0, 0, 2}),
            NrgChunk("MTYP", {0, 0, 0, 1}),
            NrgEnd()};
  }
  // Call it with the same count as DaoChunks, or the DAOX offsets point at the wrong sectors.
  Bytes DaoSectors(size_t before) {
    Bytes b(before * 2352, 0);
    b.insert(b.end(), data.begin(), data.end());
    b.resize(b.size() + 150 * 2352, 0);
    b.insert(b.end(), audio.begin(), audio.end());
    return b;
  }
  // The audio follows the data with no pregap, at byte 302 * 2352 = 710304, the offset in the
  // second track-at-once entry.
  Bytes TaoSectors() {
    Bytes b = data;
    b.insert(b.end(), audio.begin(), audio.end());
    return b;
  }
  Bytes data, audio;
  std::unique_ptr<DiscLayout> cue = std::make_unique<DiscLayout>();
};

TEST_F(NrgSameDisc, EveryVariantGivesTheTracksOfTheCue) {
  // Track-at-once entries count track 2 at 302, without the pregap the disc has.
  std::vector<NrgEtnf> tao = {{0, 302 * 2352, 0x05, 0}, {302 * 2352, 302 * 2352, 0x07, 302}};
  const std::pair<const char*, Bytes> files[] = {
      {"v2 disc-at-once", MakeNrgWithFooter(DaoSectors(0), DaoChunks(0x01, 0), 2)},
      {"v2, copy-permitted audio (0x21)", MakeNrgWithFooter(DaoSectors(0), DaoChunks(0x21, 0), 2)},
      {"v2, 150 sectors stored before LBA 0", MakeNrgWithFooter(DaoSectors(150), DaoChunks(0x01, 150), 2)},
      {"v2 track-at-once",
       MakeNrgWithFooter(
           TaoSectors(),
           {NrgEtn2Chunk(tao), NrgChunk("SINF", {0, 0, 0, 2}), NrgChunk("MTYP", {0, 0, 0, 1}), NrgEnd()}, 2)},
      {"v1 track-at-once",
       MakeNrgWithFooter(TaoSectors(), {NrgEtnfChunk(tao), NrgChunk("SINF", {0, 0, 0, 2}), NrgEnd()}, 1)},
  };
  // The files share one layout, so a read has to replace the tracks of the read before, not add to
  // them. In the track-at-once files the start 302 must come out as the CUE's 452.
  for (const auto& [name, file] : files) {
    ASSERT_EQ(Read(file), 1) << name;
    EXPECT_EQ(LayoutDifferences(*layout, *cue), "") << name;
  }
}

TEST_F(NrgSameDisc, SessionsKeepTheirAddresses) {
  // A second session (a mode-2 track at 11852, after lead-out and lead-in) behind the first.
  std::vector<Bytes> chunks = DaoChunks(0x01, 0);
  // The end chunk comes off so that the second session's chunks stand before it; a new one closes
  // the list below.
  chunks.pop_back();
  Bytes sectors = DaoSectors(0);
  // The new sectors lie straight behind the 754 of the first session, at byte 754 * 2352 =
  // 1773408. The gap between the sessions exists only in the addresses.
  uint64_t at = sectors.size();
  sectors.resize(sectors.size() + 400 * 2048, 0x44);
  chunks.push_back(
      NrgCuex({{0x41, 0, 0, 11702}, {0x41, 3, 0, 11702}, {0x41, 3, 1, 11852}, {0x41, 0xAA, 1, 12252}}));
  chunks.push_back(NrgDaox({{2048, 0x02, at, at, at + 400 * 2048}}));
  chunks.push_back(NrgChunk("SINF", {0, 0, 0, 1}));
  chunks.push_back(NrgEnd());
  ASSERT_EQ(Read(MakeNrgWithFooter(sectors, chunks, 2)), 1);
  ASSERT_EQ(layout->trackCount, 3);
  // Track 2 ends at the lead-out of its own session, 754 - 452 = 302, and does not stretch to the
  // next session's track.
  EXPECT_EQ(layout->tracks[1].length, 302);
  const LayoutTrack& t = layout->tracks[2];
  EXPECT_EQ(t.kind, kLayoutMode2);
  EXPECT_EQ(t.sectorSize, 2048u);
  EXPECT_EQ(t.start, 11852);
  EXPECT_EQ(t.length, 400);
  EXPECT_EQ(t.fileOffset, at);
}

TEST_F(NrgSameDisc, RefusalsOfLaterVersions) {
  Bytes good = MakeNrgWithFooter(DaoSectors(0), DaoChunks(0x01, 0), 2);
  Bytes unknown = good;
  // The last 12 bytes are the footer: four letters of version, then the 8-byte offset of the first
  // chunk, high byte first. The ninth byte from the end is therefore the version's digit.
  unknown[unknown.size() - 9] = '6';
  ASSERT_EQ(Read(unknown), 0);
  EXPECT_EQ(result, ReadResult::UnsupportedVersion);
  EXPECT_EQ(layout->refusal, kRefusedVersion);
  EXPECT_STREQ(layout->refusalDetail, "NER6");

  auto withChunks = [&](std::vector<Bytes> chunks) { return MakeNrgWithFooter(DaoSectors(0), chunks, 2); };
  std::vector<Bytes> shortData = DaoChunks(0x01, 0);
  // The lead-out at 900 makes track 2 run for 900 - 452 = 448 sectors where the file holds 302.
  shortData[0] = NrgCuex({{0x41, 1, 1, 0}, {0x01, 2, 0, 302}, {0x01, 2, 1, 452}, {0x01, 0xAA, 1, 900}});
  Bytes farFirst = good;
  // This byte of the offset counts units of 2^32, so 0x7F puts the first chunk some 545 GB into a
  // small file.
  farFirst[farFirst.size() - 5] = 0x7F;
  const std::pair<const char*, Bytes> cases[] = {
      {"first chunk past the end", farFirst},
      {"chunk size past the footer",
       withChunks({NrgCuex({{0x41, 1, 1, 0}}), Bytes{'C', 'D', 'T', 'X', 0, 0x10, 0, 0}})},
      {"DAOX without CUEX", withChunks({DaoChunks(0x01, 0)[1], NrgEnd()})},
      {"track past the sectors", withChunks(shortData)},
      {"unknown track-at-once mode", withChunks({NrgEtn2Chunk({{0, 2352, 0x08, 0}}), NrgEnd()})},
      {"no track", withChunks({NrgChunk("MTYP", {0, 0, 0, 1}), NrgEnd()})},
  };
  for (const auto& [name, file] : cases) EXPECT_EQ(Read(file), 0) << name;
}

TEST_F(NrgTest, RefusalsAndTinf) {
  std::vector<NrgCue> stopped = kOneTrack;
  stopped[2].control = 0x04;
  const std::pair<const char*, Bytes> cases[] = {
      {"control 0x04", MakeNrg(0, {NrgCues(stopped), NrgEnd()})},
      {"unknown chunk past the end", MakeNrg(0, {NrgCues(kOneTrack), Bytes{'X', 'X', 'X', 'X', 0, 1, 0, 0}})},
      {"CUES larger than the file", MakeNrg(0, {Bytes{'C', 'U', 'E', 'S', 0x7F, 0, 0, 0}})},
      {"too short", Bytes{1, 2}},
  };
  for (const auto& [name, file] : cases) EXPECT_EQ(Read(file), 0) << name;
  // Chunks the reader has no use for are passed over; a first ETNF is a track-at-once image.
  EXPECT_EQ(Read(MakeNrg(
                0, {NrgCues(kOneTrack), NrgChunk("XXXX", {}), NrgDaoi({{2048, 0}}), NrgChunk("ABCD", {})})),
            1);
  EXPECT_EQ(Read(MakeNrg(0, {NrgEtnfChunk({{0, 2048, 0, 0}}), NrgEnd()})), 1);
  WriteFileBytes(dir.File("t.nrg"), MakeNrg(100, {NrgChunk("TINF", Bytes(12, 0)), NrgEnd()}));
  EXPECT_EQ(NrgStartsWithTinf(dir.File("t.nrg").c_str()), 1);
  EXPECT_EQ(ReadNrgFile(dir.File("t.nrg").c_str(), layout.get()), ReadResult::Damaged)
      << "read as a disc-at-once image";
  // path still names the file of the last Read, whose first chunk is ETNF.
  EXPECT_EQ(NrgStartsWithTinf(path.c_str()), 0);
  // The loop adds 100 index-1 cues, all under track number 1, so the limit has to hold for the
  // tracks made, whatever numbers the cues carry.
  std::vector<NrgCue> many = {{0x41, 0, 0, 0}, {0x41, 1, 0, 0}};
  for (int i = 0; i < 100; i++)
    many.push_back({0x01, 0x01, 0x01, 150 + i}), many.push_back({0x01, 0x01, 0x00, 151 + i});
  EXPECT_EQ(Read(MakeNrg(0, {NrgCues(many), NrgEnd()})), 0) << "more than 99 tracks";
}

TEST_F(NrgTest, OnlyRegularFilesAreRead) {
  MakeFifo(dir.File("fifo.nrg"));
  std::filesystem::create_directory(dir.File("folder.nrg"));
  // Opening a FIFO that nobody writes blocks, and /dev/zero never ends. The time limit turns a
  // reader that hangs into a failed check.
  for (std::string p : {dir.File("fifo.nrg"), dir.File("folder.nrg"), std::string("/dev/zero")}) {
    EXPECT_EQ(ResultWithin(10, [&] { return (ReadNrgFile(p.c_str(), layout.get()) == ReadResult::Ok); }), 0)
        << p;
    EXPECT_EQ(ResultWithin(10, [&] { return NrgStartsWithTinf(p.c_str()); }), 0) << p;
  }
}

}  // namespace
