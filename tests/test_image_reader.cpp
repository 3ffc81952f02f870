// The VZI image reader: refusals of what is no image, the header and track table
// layouts, single-track codings, audio names, seventy slots, streams read in turn, and
// cut-short or non-seekable input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "cd_address.h"
#include "compressed_track.h"
#include "disc_image.h"
#include "image_builder.h"
#include "test_files.h"

namespace {

// One opened image with its path and the result of the open. The destructor calls CloseImage
// whatever ok says, so a test need not close after a refused open either.
// DroppedImagesLeaveNothingOpen has to do without this type, because there the image must go away
// unclosed.
struct Opened {
  std::unique_ptr<DiscImage> image = std::make_unique<DiscImage>();
  std::string path;
  int ok = 0;
  ~Opened() { CloseImage(image.get()); }
};

// Writes bytes as name in a fresh folder and opens them as an image.
class ReaderTest : public ::testing::Test {
 protected:
  // Keeps OpenImage's result in ok without checking it, since refusal is what several tests
  // expect. A second call with the same name writes to the same path, so tests that reuse
  // "disc.vzi" let the earlier Opened go out of scope first.
  std::unique_ptr<Opened> Open(const Bytes& bytes, const std::string& name = "disc.vzi") {
    auto o = std::make_unique<Opened>();
    o->path = dir.File(name);
    WriteFileBytes(o->path, bytes);
    o->ok = OpenImage(o->path.c_str(), o->image.get());
    return o;
  }
  // One folder for each test. As a fixture member it outlives the locals of the test body, so
  // images held there are closed before it goes.
  TempDir dir;
};

// Reads the current stream to its end: the block counts of its runs and its bytes.
std::vector<int> ReadStream(DiscImage* image, Bytes* data = nullptr) {
  // Begins with ReadFirstRun and continues with ReadNextRun until the track's length is reached or
  // a run brings no blocks. The run has its own buffer, so a BlockRun of the caller keeps its
  // contents. Bytes are appended to data, which the caller clears between streams.
  std::vector<int> counts;
  StreamRecord* s = image->currentStream;
  BlockRun run{};
  run.blockSize = s->track->blockSize;
  int n = ReadFirstRun(image, &run);
  while (n > 0) {
    counts.push_back(n);
    // Just the first n blocks of the buffer belong to this run; a last run of 4 blocks of 2048
    // adds 8192 bytes.
    if (data) data->insert(data->end(), run.buffer.begin(), run.buffer.begin() + size_t(n) * run.blockSize);
    // blocksDone includes the sixteen system area blocks that are made up rather than read, so it
    // compares directly with the track's length. With cut-short data it stays below the length,
    // and the loop ends on n instead.
    if (s->blocksDone >= s->track->length) break;
    n = ReadNextRun(image, &run);
  }
  return counts;
}

// ---------------------------------------------------------------- header

TEST_F(ReaderTest, RefusesWhatIsNotAnImage) {
  // A 20-block track needs just 4 stored blocks, because layout 0 leaves the first 16 out of the
  // file.
  Bytes good = SingleTrackImage(0, 2048 * 20);
  Append(&good, NumberedBlocks(16, 4, 2048));
  EXPECT_TRUE(Open(good)->ok);

  Bytes badNul = good;
  // The magic takes bytes 140 to 148, its closing NUL included, so a changed terminator alone must
  // refuse the file.
  badNul[148] = 'X';  // "VZI V1.0X" is not the magic
  EXPECT_FALSE(Open(badNul)->ok);
  Bytes lower = good;
  lower[140] = 'v';
  EXPECT_FALSE(Open(lower)->ok);
  EXPECT_FALSE(Open(Bytes(good.begin(), good.begin() + 151))->ok) << "shorter than 152 bytes";
  EXPECT_FALSE(Open(Bytes())->ok);
  EXPECT_FALSE(Open(Bytes(good.begin(), good.begin() + 400))->ok) << "single-track block cut short";
  Bytes ignoredTail = good;
  ignoredTail[149] = 'Z';  // bytes 149..151 are not examined
  EXPECT_TRUE(Open(ignoredTail)->ok);

  DiscImage image;
  EXPECT_EQ(OpenImage(dir.File("missing.vzi").c_str(), &image), 0);
}

// The description field is bytes 12 to 139, directly before the magic. Filled to the last byte it
// holds no NUL of its own, so a length of exactly 128 shows that the reader adds the terminator
// and does not run on into the magic.
TEST_F(ReaderTest, DescriptionIsAlwaysTerminated) {
  Bytes b = SingleTrackImage(0, 2048 * 20);
  memset(&b[12], 'D', 128);
  auto o = Open(b);
  ASSERT_TRUE(o->ok);
  EXPECT_EQ(strlen(o->image->description), 128u);
}

// ---------------------------------------------------------------- single-track layouts

struct LengthCase {
  // Header fields of a single-track image and the track length they must give. The length is
  // signed because the last case comes out negative.
  uint32_t totalBytes;
  uint8_t lengthValid;
  uint32_t blockCount;
  int length;
};

// The length comes from totalBytes / 2048: 614400000 gives 300000, and 204900 gives 100 with the
// odd 100 bytes dropped. A valid count of 300150 still gives 300000, the 150 blocks of lead-in
// being taken off. 0x80000000 read as signed is -2147483648, which gives -1048576.
TEST_F(ReaderTest, SingleTrackLengthRule) {
  const LengthCase cases[] = {
      {614400000, 0, 0, 300000},      {614400000, 1, 300000, 300000},
      {614400000, 1, 300150, 300000},  // a count that disagrees includes the lead-in
      {2048 * 100 + 100, 0, 0, 100},   // a partial block is not counted
      {0x80000000u, 0, 0, -1048576},   // totalBytes taken as signed
  };
  for (const LengthCase& c : cases) {
    auto o = Open(SingleTrackImage(0, c.totalBytes, c.lengthValid, c.blockCount));
    ASSERT_TRUE(o->ok);
    const TrackRecord& t = o->image->tracks[0];
    EXPECT_EQ(t.length, c.length) << c.totalBytes << "/" << c.blockCount;
    EXPECT_EQ(o->image->trackCount, 1);
    EXPECT_EQ(t.type, kTrackData);
    EXPECT_EQ(t.start, 0);
    // The negative length wraps to a large unsigned number here, and the reader must arrive at the
    // same MSF value.
    EXPECT_EQ(o->image->totalMsf, MsfFromBlock(uint32_t(c.length)));
  }
}

// The 100 blocks are 16 made-up ones, which form the first run, and 84 stored ones, which come as
// five runs of 16 and one of 4.
TEST_F(ReaderTest, Layout0HundredBlocksInRunsOf16) {
  Bytes b = SingleTrackImage(0, 2048 * 100);
  Bytes stored = NumberedBlocks(16, 84, 2048);
  Append(&b, stored);
  auto o = Open(b);
  ASSERT_TRUE(o->ok);
  ASSERT_EQ(o->image->streamCount, 1);
  // Opening leaves the position at the first stored block, right behind the 512-byte header.
  EXPECT_EQ(o->image->position, 512);
  Bytes data;
  EXPECT_EQ(ReadStream(o->image.get(), &data), (std::vector<int>{16, 16, 16, 16, 16, 16, 4}));
  Bytes expected(16 * 2048, 0);  // the unstored system area comes back as zero blocks
  Append(&expected, stored);
  EXPECT_EQ(data, expected);
  // Made-up blocks take nothing from the file: 512 + 84 * 2048 = 172544, the file's size.
  EXPECT_EQ(o->image->position, int64_t(b.size()));
}

// Layout 2 has its data at 1316 and stores the 16 system blocks: 1316 + 16 * 2048 = 34084.
// dataOffset names the start of that area, while the position after opening is already behind it.
// The comparison therefore starts at block 16 of what was read.
TEST_F(ReaderTest, Layout2SkipsItsStoredSystemArea) {
  Bytes b = SingleTrackImage(2, 2048 * 40);
  ASSERT_EQ(b.size(), 34084u);
  Bytes stored = NumberedBlocks(16, 24, 2048);
  Append(&b, stored);
  auto o = Open(b);
  ASSERT_TRUE(o->ok);
  EXPECT_EQ(o->image->streams[0].dataOffset, 1316);
  EXPECT_EQ(o->image->position, 34084);
  Bytes data;
  ReadStream(o->image.get(), &data);
  EXPECT_EQ(Bytes(data.begin() + 16 * 2048, data.end()), stored);
}

// The layout number picks both the coding and the data offset. An unknown layout is no reason to
// refuse the file: it opens with a track of unknown type, no stream and no disc flags.
TEST_F(ReaderTest, SingleTrackCodingsAndUnknownLayouts) {
  struct {
    uint16_t layout;
    int method;  // -1: no stream
    int64_t offset;
  } cases[] = {{0, 0, 512},  {1, 1, 512}, {2, 0, 1316}, {3, 1, 1316}, {6, 2, 512},
               {8, 2, 1316}, {4, -1, 0},  {7, -1, 0},   {9, -1, 0},   {500, -1, 0}};
  for (const auto& c : cases) {
    Bytes b = SingleTrackImage(c.layout, 2048 * 40);
    // Moves the table to 1320 in these two layouts, while dataOffset is still expected to be 1316.
    if (c.layout == 3 || c.layout == 8) PutLE(&b, 1316, 0xDEAD, 4);  // the u32 before the table
    size_t table = b.size();
    // A 40-block track has (40 + 15) / 16 = 3 table values of 4 bytes, so its first chunk starts
    // 12 bytes after the table. For layout 1 that is 512 + 12 = 524, and opening must leave the
    // position there.
    PutLE(&b, table, uint32_t(table + 12), 4);  // first ChunkTable value
    b.resize(table + 16, 0);
    auto o = Open(b);
    ASSERT_TRUE(o->ok) << c.layout;
    if (c.method < 0) {
      EXPECT_EQ(o->image->streamCount, 0) << c.layout;
      EXPECT_EQ(o->image->tracks[0].type, kTrackUnknown) << c.layout;
      EXPECT_EQ(o->image->discFlags, 0u);
      continue;
    }
    ASSERT_EQ(o->image->streamCount, 1) << c.layout;
    EXPECT_EQ(o->image->streams[0].method, c.method) << c.layout;
    EXPECT_EQ(o->image->streams[0].dataOffset, c.offset) << c.layout;
    if (c.method > 0) {
      EXPECT_EQ(o->image->position, int64_t(table + 12)) << "at the first chunk";
    }
  }
}

// Opening a compressed single track moves to its first chunk, whose offset is in the table, so a
// file that ends at the header cannot be opened. An uncompressed image with no data behind its
// header does open, as DescriptionIsAlwaysTerminated relies on.
TEST_F(ReaderTest, CompressedImageWithoutChunkTableIsRefused) {
  EXPECT_FALSE(Open(SingleTrackImage(1, 2048 * 40))->ok);
  EXPECT_FALSE(Open(SingleTrackImage(8, 2048 * 40))->ok);
  Bytes ext = SingleTrackImage(3, 2048 * 40);
  ext.resize(900);  // extension block cut short
  EXPECT_FALSE(Open(ext)->ok);
}

// ---------------------------------------------------------------- multi-track layout

SlotSpec DataSlot(uint32_t start, uint32_t end, uint32_t offset, uint8_t mode = 0) {
  // The start goes into the slot as given. For a data track in the first slot that is 16 more than
  // the start the reader reports, so tests pass 16 for a track that begins at block 0.
  return SlotSpec{0x41, MsfFromBlock(start), start, end, mode, offset, ""};
}
// An audio track has no data in the image, hence the offset of 0; the name leads to a file of its
// own beside the image.
SlotSpec AudioSlot(uint32_t start, uint32_t end, const std::string& name) {
  return SlotSpec{0x01, MsfFromBlock(start), start, end, 2, 0, name};
}

// A track's post-gap is the next track's start less its own end: 1150 - 1000 = 150, then 2000 -
// 2000 = 0, and 0 for the last. Streams and audio files are numbered separately, so the third
// track owns audioFiles[1]. Track and audio entry point at each other, and both directions are
// checked.
TEST_F(ReaderTest, DataTrackThenAudioTracks) {
  Bytes b = MultiTrackImage({DataSlot(16, 1000, 10102), AudioSlot(1150, 2000, "song_02.wav"),
                             AudioSlot(2000, 2500, "song_03.wav")});
  auto o = Open(b, "song.vzi");
  ASSERT_TRUE(o->ok);
  DiscImage* im = o->image.get();
  ASSERT_EQ(im->trackCount, 3);
  EXPECT_EQ(im->tracks[0].start, 0) << "the +16 of a stored first track is undone";
  EXPECT_EQ(im->tracks[0].length, 1000);
  EXPECT_EQ(im->tracks[0].postGap, 150);
  EXPECT_EQ(im->tracks[1].postGap, 0);
  EXPECT_EQ(im->tracks[2].postGap, 0);
  EXPECT_EQ(im->tracks[1].type, kTrackAudio);
  EXPECT_EQ(im->tracks[1].blockSize, 0);
  EXPECT_EQ(std::string(im->tracks[1].sourcePath.c_str()), dir.File("song_02.wav"));
  EXPECT_EQ(im->discFlags, kDiscHasData | kDiscHasAudio);
  EXPECT_EQ(im->streamCount, 1);
  EXPECT_EQ(im->audioCount, 2);
  EXPECT_EQ(TrackAudio(im->tracks[2]), &im->audioFiles[1]);
  EXPECT_EQ(im->audioFiles[1].track, &im->tracks[2]);
  EXPECT_EQ(TrackStream(im->tracks[0]), &im->streams[0]);
  EXPECT_EQ(im->totalMsf, MsfFromBlock(2500));
  EXPECT_EQ(im->position, 10102);
}

// What follows the last slash or backslash is kept and joined to the image's folder. A remaining
// ".." is dropped as well, so "sub/.." gives an empty name rather than the parent folder.
TEST_F(ReaderTest, AudioNamesStayInTheImageFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"../../etc/passwd", "passwd"}, {"..\\..\\evil.wav", "evil.wav"},
      {"/abs/x.wav", "x.wav"},        {"sub/..", ""},
      {"ok.wav", "ok.wav"},
  };
  for (const auto& [stored, kept] : cases) {
    auto o = Open(MultiTrackImage({AudioSlot(0, 300, stored)}));
    ASSERT_TRUE(o->ok) << stored;
    EXPECT_EQ(std::string(o->image->tracks[0].sourcePath.c_str()), dir.File(kept)) << stored;
  }
}

TEST_F(ReaderTest, FirstEmptySlotEndsTheList) {
  // The used slot behind the empty one must not count: three tracks are found, and the last gets
  // no post-gap, not the 300 blocks between 900 and the fifth slot's start at 1200.
  std::vector<SlotSpec> slots = {AudioSlot(0, 300, "a.wav"), AudioSlot(300, 600, "b.wav"),
                                 AudioSlot(600, 900, "c.wav"), SlotSpec{0, 0, 900, 1200, 2, 0, "d"},
                                 AudioSlot(1200, 1500, "e.wav")};
  auto o = Open(MultiTrackImage(slots));
  ASSERT_TRUE(o->ok);
  EXPECT_EQ(o->image->trackCount, 3);
  EXPECT_EQ(o->image->tracks[2].postGap, 0) << "slot 3 is unused";
}

TEST_F(ReaderTest, SeventySlots) {
  // Tracks of 300 blocks start 400 apart, which leaves 100 blocks of post-gap after each but the
  // last. The disc ends at 69 * 400 + 300 = 27900.
  std::vector<SlotSpec> slots;
  for (uint32_t i = 0; i < 70; i++) slots.push_back(AudioSlot(i * 400, i * 400 + 300, "t.wav"));
  Bytes b = MultiTrackImage(slots);
  auto o = Open(b);
  ASSERT_TRUE(o->ok);
  EXPECT_EQ(o->image->trackCount, 70);
  EXPECT_EQ(o->image->tracks[0].postGap, 100);
  EXPECT_EQ(o->image->tracks[69].postGap, 0);
  EXPECT_EQ(o->image->totalMsf, MsfFromBlock(69 * 400 + 300));
}

// Modes 0, 1 and 5 are data with methods 0, 1 and 2, and mode 3 is raw with 2352-byte blocks.
// Modes 4 and 6 are kept as tracks of unknown type without stream or audio, so six tracks give
// four streams. These come last here, so stream and track indexes agree.
TEST_F(ReaderTest, TrackModes) {
  std::vector<SlotSpec> slots = {DataSlot(16, 100, 10102, 0), DataSlot(100, 200, 10102 + 84 * 2048, 3),
                                 DataSlot(200, 300, 0, 1),    DataSlot(300, 400, 0, 5),
                                 DataSlot(400, 500, 0, 4),    DataSlot(500, 600, 0, 6)};
  auto o = Open(MultiTrackImage(slots));
  ASSERT_TRUE(o->ok);
  DiscImage* im = o->image.get();
  const int types[] = {kTrackData, kTrackRaw, kTrackData, kTrackData, kTrackUnknown, kTrackUnknown};
  for (int i = 0; i < 6; i++) EXPECT_EQ(im->tracks[i].type, types[i]) << i;
  EXPECT_EQ(im->tracks[1].blockSize, 2352);
  EXPECT_EQ(im->tracks[4].blockSize, 0);
  EXPECT_EQ(im->tracks[4].stream, nullptr);
  EXPECT_EQ(im->tracks[4].audio, nullptr);
  ASSERT_EQ(im->streamCount, 4);
  EXPECT_EQ(im->streams[2].method, 1);
  EXPECT_EQ(im->streams[3].method, 2);
  EXPECT_EQ(im->streams[3].track, &im->tracks[3]);
  EXPECT_EQ(im->discFlags, kDiscHasData | kDiscHasRaw);
}

// The data track is not the first on the disc, so its start stays 300 and no system area is put
// before it: the first run already holds stored blocks.
TEST_F(ReaderTest, AudioFirstThenDataIsNoFirstTrack) {
  Bytes b = MultiTrackImage({AudioSlot(0, 300, "a.wav"), DataSlot(300, 340, 10102)}, 2, 1);
  Bytes stored = NumberedBlocks(300, 40, 2048);
  Append(&b, stored);
  auto o = Open(b);
  ASSERT_TRUE(o->ok);
  EXPECT_EQ(o->image->tracks[1].start, 300) << "no +16 to undo";
  Bytes data;
  BlockRun run{};
  run.blockSize = 2048;
  EXPECT_EQ(ReadFirstRun(o->image.get(), &run), 16);
  EXPECT_EQ(run.sectorMode, 0);
  // ReadFirstRun, called again inside ReadStream, goes on where the run above stopped: 24 of the
  // 40 blocks are left, in runs of 16 and 8.
  EXPECT_EQ(ReadStream(o->image.get()), (std::vector<int>{16, 8}));
  EXPECT_EQ(Bytes(run.buffer.begin(), run.buffer.begin() + 2048), NumberedBlocks(300, 1, 2048));
}

// The second stream lies at 10102 + 24 * 2048 + 4096 = 63350, so NextStream has to go by the
// slot's offset and not by where the first stream ended. The first track has its 16 system blocks
// put in front, giving 40 blocks; the second starts at 40 and gives just its 20.
TEST_F(ReaderTest, StreamsAreReadInTurn) {
  Bytes b = MultiTrackImage({DataSlot(16, 40, 10102), DataSlot(40, 60, 10102 + 24 * 2048 + 4096)});
  Bytes first = NumberedBlocks(16, 24, 2048), second = NumberedBlocks(40, 20, 2048);
  Append(&b, first);
  Append(&b, Bytes(4096, 0x77));  // a gap the reader skips
  Append(&b, second);
  auto o = Open(b);
  ASSERT_TRUE(o->ok);
  Bytes data;
  EXPECT_EQ(ReadStream(o->image.get(), &data), (std::vector<int>{16, 16, 8}));
  ASSERT_EQ(NextStream(o->image.get()), 1);
  data.clear();
  EXPECT_EQ(ReadStream(o->image.get(), &data), (std::vector<int>{16, 4}));
  EXPECT_EQ(data, second);
  EXPECT_EQ(NextStream(o->image.get()), 0) << "no third stream";
}

// The directory reaches to byte 10102, so 5000 bytes end inside it.
TEST_F(ReaderTest, CutShortDirectoryIsRefused) {
  Bytes b = MultiTrackImage({DataSlot(16, 40, 10102)});
  EXPECT_FALSE(Open(Bytes(b.begin(), b.begin() + 5000))->ok);
  EXPECT_TRUE(Open(b)->ok) << "a directory with no data behind it still opens";
}

// Of 20 stored blocks 19 are whole after the cut. After the system area they come as 16 and 3; the
// partial block is not delivered, and the next run brings nothing although 100 blocks were
// announced.
TEST_F(ReaderTest, TruncatedDataEndsTheStream) {
  Bytes b = SingleTrackImage(0, 2048 * 100);
  Append(&b, NumberedBlocks(16, 20, 2048));
  b.resize(b.size() - 100);  // the last block is incomplete
  auto o = Open(b);
  ASSERT_TRUE(o->ok);
  EXPECT_EQ(ReadStream(o->image.get()), (std::vector<int>{16, 16, 3}));
}

// ---------------------------------------------------------------- raw first track

Bytes RawSector(uint32_t block, uint8_t mode, bool cd001) {
  // Byte 15 is the mode in a sector header, and byte 16 is the first behind it, used here to tell
  // sectors apart. "CD001" at 17 is where a mode-1 sector holding an ISO 9660 volume descriptor
  // has it, after the one-byte descriptor type; a mode-2 sector would have it 8 bytes later,
  // behind the subheader.
  Bytes s(2352, 0);
  s[15] = mode;
  s[16] = uint8_t(block);
  if (cd001) memcpy(&s[17], "CD001", 5);
  return s;
}

// The first stored sector, block 16, decides the mode. A mode byte of 1 or 2 is taken as it is,
// even against the "CD001" test; with another value "CD001" at byte 17 means mode 1 and its
// absence mode 2. The later sectors carry mode 9 to show that they have no say.
TEST_F(ReaderTest, RawFirstTrackSectorMode) {
  struct {
    uint8_t mode;
    bool cd001;
    int expected;
  } cases[] = {{1, false, 1}, {2, true, 2}, {0, true, 1}, {0, false, 2}, {7, false, 2}};
  for (const auto& c : cases) {
    Bytes b = MultiTrackImage({SlotSpec{0x41, 0, 16, 50, 3, 10102, ""}});
    for (uint32_t k = 16; k < 50; k++) Append(&b, RawSector(k, k == 16 ? c.mode : 9, c.cd001 && k == 16));
    auto o = Open(b);
    ASSERT_TRUE(o->ok);
    BlockRun run{};
    run.blockSize = 2352;
    // Unlike the 2048-byte case, the first run joins the 16 made-up sectors and the first 16
    // stored ones.
    ASSERT_EQ(ReadFirstRun(o->image.get(), &run), 32);
    EXPECT_EQ(run.sectorMode, c.expected) << int(c.mode) << c.cd001;
    EXPECT_EQ(run.buffer[15], c.expected) << "synthesised sector 0 carries the mode";
    EXPECT_EQ(run.buffer[16 * 2352 + 16], 16) << "stored sectors follow";
    EXPECT_EQ(o->image->streams[0].blocksDone, 32);
    EXPECT_EQ(ReadNextRun(o->image.get(), &run), 16);
    // The second run starts at block 32, so its second sector is block 33.
    EXPECT_EQ(run.buffer[2352 + 16], 33);
  }
}

// The made-up sectors need a mode, which comes from the first stored sector. Without one the read
// gives no blocks at all, though the directory alone is enough to open the image.
TEST_F(ReaderTest, RawFirstTrackWithNoStoredSectorsFails) {
  auto o = Open(MultiTrackImage({SlotSpec{0x41, 0, 16, 50, 3, 10102, ""}}));
  ASSERT_TRUE(o->ok);
  BlockRun run{};
  run.blockSize = 2352;
  EXPECT_EQ(ReadFirstRun(o->image.get(), &run), 0);
}

// The data starts 2048 bytes behind the directory, so on a pipe the reader must read through the
// filler to get there. Feeding from a child process keeps the test from blocking on its own write
// should the image not fit the pipe's buffer.
TEST_F(ReaderTest, NonSeekableInput) {
  Bytes b = MultiTrackImage({DataSlot(16, 40, 10102 + 2048)});
  Append(&b, Bytes(2048, 0x55));
  Bytes stored = NumberedBlocks(16, 24, 2048);
  Append(&b, stored);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string path = dir.File("in.vzi");
  WriteFileBytes(path, b);
  pid_t child = fork();
  if (child == 0) {  // feeds the pipe
    close(fds[0]);
    Bytes all = ReadFileBytes(path);
    ssize_t put = write(fds[1], all.data(), all.size());
    // _exit skips destructors and exit handlers, so the child does not clean up the folder that
    // the parent still uses.
    _exit(put == ssize_t(all.size()) ? 0 : 1);
  }
  // While the parent held the write end open, a read past the data would wait instead of seeing
  // the end of the input.
  close(fds[1]);
  FILE* in = fdopen(fds[0], "rb");
  auto image = std::make_unique<DiscImage>();
  image->path.clear();
  ASSERT_EQ(ParseImage(in, image.get()), 1);
  Bytes data;
  ReadStream(image.get(), &data);
  EXPECT_EQ(Bytes(data.begin() + 16 * 2048, data.end()), stored);
  fclose(in);
}

// ---------------------------------------------------------------- chunk table

TEST_F(ReaderTest, ChunkTableEndsAtDecreaseOrMarker) {
  struct {
    std::vector<uint32_t> values;
    size_t count;
  } cases[] = {
      {{10200, 10300, 10100, 10400}, 2},       // 1400, 1500, 1300 shape: a decrease ends it
      {{10200, 10200, 0xFFFFFFFF, 10400}, 2},  // the end marker
      {{10200, 0xFFFEFFFE}, 1},
      {{10200, 10300, 10400, 10500, 10600}, 4},  // 64 blocks: (64 + 15) / 16 values
  };
  for (const auto& c : cases) {
    Bytes b = MultiTrackImage({DataSlot(16, 64, 10102, 5)});
    for (size_t i = 0; i < c.values.size(); i++) PutLE(&b, 10102 + 4 * i, c.values[i], 4);
    b.resize(11000, 0);
    auto o = Open(b);
    ASSERT_TRUE(o->ok);
    ChunkTable table;
    EXPECT_EQ(size_t(ReadChunkTable(o->image.get(), &table)), c.count);
    EXPECT_EQ(table.values.size(), c.count);
    // The file ends up at the first chunk, which the first value names, however many values were
    // taken.
    EXPECT_EQ(ftello(o->image->file), 10200);
  }
  auto plain = Open(MultiTrackImage({DataSlot(16, 64, 10102, 0)}));
  ChunkTable table;
  EXPECT_EQ(ReadChunkTable(plain->image.get(), &table), 0);
}

// ---------------------------------------------------------------- ownership

int OpenDescriptors() {
  // The directory iterator holds a descriptor of its own while it counts. It is in each count
  // alike, so comparing two results is still exact.
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n++;
  return n;
}

// An image dropped without CloseImage, on a refused open or half read, takes
// its file, buffer and read-ahead with it: LSan names a buffer left behind,
// the count a descriptor.
TEST_F(ReaderTest, DroppedImagesLeaveNothingOpen) {
  Bytes plain = SingleTrackImage(vzi::kLayoutPlain, 2048 * 100);
  Append(&plain, NumberedBlocks(16, 84, 2048));
  HighCompressEncoder hc;
  Bytes deflated = SingleTrackImage(vzi::kLayoutDeflate, 2048 * 100);
  // The table holds offsets from the start of the file, so the encoder is told that the stream
  // begins at 512, behind the header.
  Append(&deflated, CompressedStream(TextBlocks(84), 2048, vzi::kMethodDeflate, 512, &hc));
  const struct {
    const char* name;
    Bytes bytes;
    int opens;
    // Three of the seven runs in a 100-block track, so that the image is dropped with data still
    // to come.
    int runs;  // read before the image is dropped
  } cases[] = {
      {"no image", Bytes(300, 'x'), 0, 0},
      {"single-track block cut short", Bytes(plain.begin(), plain.begin() + 400), 0, 0},
      {"opened, nothing read", plain, 1, 0},
      {"stored track, dropped in the middle", plain, 1, 3},
      {"High Compress track, dropped in the middle", deflated, 1, 3},
  };
  const int before = OpenDescriptors();
  for (const auto& c : cases) {
    const std::string path = dir.File("dropped.vzi");
    WriteFileBytes(path, c.bytes);
    auto image = std::make_unique<DiscImage>();
    ASSERT_EQ(OpenImage(path.c_str(), image.get()), c.opens) << c.name;
    BlockRun run{};
    run.blockSize = 2048;
    for (int i = 0; i < c.runs; i++)
      ASSERT_GT(i == 0 ? ReadFirstRun(image.get(), &run) : ReadNextRun(image.get(), &run), 0) << c.name;
    // Destroys the image without CloseImage while the run is still alive, so the count below shows
    // what the image's own destruction released.
    image.reset();
    EXPECT_EQ(OpenDescriptors(), before) << c.name;
  }
}

}  // namespace
