// The VZI image writer: an image byte for byte, data and audio tracks, disc kinds,
// what the format cannot hold, failed writes, and the round trip through the reader.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "cd_address.h"
#include "disc_image.h"
#include "image_builder.h"
#include "test_files.h"

namespace {

// Builds disc images in memory, has them written in the VZI format, and checks the resulting
// bytes, fields and refusals. NewImage gives an initialised image, AddTrack fills in its tracks,
// streams and flags, and WriteWholeImage writes a header, the stream data, then the header again,
// because each stream's offset is set when its data begins. Tests of single fields call
// BuildHeader and BuildDirectory without a file, and the last test reads a written file back
// through OpenImage and the run readers.
std::unique_ptr<DiscImage> NewImage() {
  auto image = std::make_unique<DiscImage>();
  InitImage(image.get());
  return image;
}

// Adds a track the way the track list does; data and raw tracks get a stream.
void AddTrack(DiscImage* im, int type, int start, int length, const char* source = "") {
  int i = im->trackCount++;
  TrackRecord& t = im->tracks[i];
  t.type = type;
  t.start = start;
  t.length = length;
  t.blockSize = type == kTrackData ? 2048 : type == kTrackRaw ? 2352 : 0;
  t.sourcePath = source;
  if (type == kTrackData || type == kTrackRaw) {
    // The last argument is the offset already held by the next free stream slot; WriteWholeImage
    // replaces it with the real one.
    AddStream(im, i, 0, im->streams[im->streamCount].dataOffset);
    im->discFlags |= type == kTrackData ? kDiscHasData : kDiscHasRaw;
  } else if (type == kTrackAudio) {
    AudioFileRecord& a = im->audioFiles[im->audioCount++];
    // Track and audio record point at each other inside the image's own arrays, so those arrays
    // must not move afterwards.
    a.track = &t;
    t.audio = &a;
    im->discFlags |= kDiscHasAudio;
  }
  im->currentStream = &im->streams[0];
  const TrackRecord& last = im->tracks[im->trackCount - 1];
  // The disc ends with the track added last, so tracks go in by disc order, and a post gap set on
  // the last one afterwards would not be counted.
  im->totalMsf = MsfFromBlock(uint32_t(last.start + last.length + last.postGap));
}

// Writes the image as the packer does: provisional header, stream data, final header.
int WriteWholeImage(DiscImage* im, const std::string& path, const std::vector<Bytes>& streamData) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  im->file = f;
  // This first header takes up the 10102 bytes before the data, so the stream offsets measured
  // below are already final.
  int ok = WriteImageHeader(im, f);
  for (int k = 0; ok && k < im->streamCount; k++) {
    StreamRecord* s = &im->streams[k];
    im->currentStream = s;
    s->dataOffset = ftello(f);
    BlockRun run{};
    run.blockSize = s->track->blockSize;
    const Bytes& data = streamData[k];
    size_t blocks = data.size() / run.blockSize;
    for (size_t b = 0; b < blocks; b += 16) {
      // Runs hold up to 16 blocks: 984 blocks make 61 full runs and one of 8. Bytes past the last
      // whole block are dropped by the division above.
      run.count = int(blocks - b < 16 ? blocks - b : 16);
      run.buffer.assign(data.begin() + b * run.blockSize, data.begin() + (b + run.count) * run.blockSize);
      if (WriteRun(&run, im) != run.count) ok = 0;
    }
  }
  ok = ok && WriteImageHeader(im, f);
  // fclose stands first so that the file is closed after a failure too, and an error in flushing
  // the last buffered bytes counts as one.
  return fclose(f) == 0 && ok;
}

TEST(ImageWriter, ThousandBlockImageByteForByte) {
  TempDir dir;
  auto im = NewImage();
  AddTrack(im.get(), kTrackData, 0, 1000);
  // The track has 1000 blocks but 984 are stored, numbered from 16: the 16 blocks of the system
  // area are left out of the file.
  Bytes data = NumberedBlocks(16, 984, 2048);
  ASSERT_TRUE(WriteWholeImage(im.get(), dir.File("a.vzi"), {data}));
  Bytes f = ReadFileBytes(dir.File("a.vzi"));
  // 512 bytes of header, 70 records of 137 bytes and 984 blocks of 2048: 512 + 9590 + 2015232 =
  // 2025334. The second header therefore replaced the first instead of following the data.
  ASSERT_EQ(f.size(), 2025334u);
  // Numbers are little-endian: 00 80 00 00 is 32768, the system area, and 00 40 1F 00 is 2048000,
  // which is 1000 * 2048 and so includes the blocks not stored.
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 12), (Bytes{5, 0, 0, 0, 0, 0x80, 0, 0, 0, 0x40, 0x1F, 0}));
  EXPECT_EQ(memcmp(&f[140], "VZI V1.0\0\0\0\0", 12), 0);
  EXPECT_EQ(Bytes(f.begin() + 152, f.begin() + 156), Bytes(4, 0));
  // 0x19, 0x0F, 0 are frame 25, second 15, minute 0: block 1000 plus the 150 blocks before block 0
  // is 1150, or 15 * 75 + 25.
  EXPECT_EQ(Bytes(f.begin() + 156, f.begin() + 162), (Bytes{1, 1, 0x19, 0x0F, 0, 0}));
  EXPECT_EQ(Bytes(f.begin() + 162, f.begin() + 167), (Bytes{0x10, 0x02, 0, 0, 0x41}));
  EXPECT_EQ(Bytes(f.begin() + 167, f.begin() + 512), Bytes(345, 0));
  // The start is moved to block 16 while the 1000 stays as it was; 0x2776 is 10102, where the
  // stream data begins.
  Bytes record0 = {0x10, 0, 0, 0, 0xE8, 0x03, 0, 0, 0, 0x76, 0x27, 0, 0};
  record0.resize(137, 0);
  EXPECT_EQ(Bytes(f.begin() + 512, f.begin() + 649), record0);
  EXPECT_EQ(Bytes(f.begin() + 649, f.begin() + 10102), Bytes(69 * 137, 0));
  EXPECT_EQ(Bytes(f.begin() + 10102, f.end()), data);
}

TEST(ImageWriter, DataAndAudioTracks) {
  auto im = NewImage();
  AddTrack(im.get(), kTrackData, 0, 1000, "/src/game.iso");
  AddTrack(im.get(), kTrackAudio, 1150, 500, "/music/Track 02.mp3");
  AddTrack(im.get(), kTrackAudio, 1650, 500, "/music/three");
  auto h = BuildHeader(im.get());
  ASSERT_TRUE(h);
  EXPECT_EQ(h->discKind, 1);
  // Audio counts 2352 bytes a block. The 150 blocks between the end of track 1 and block 1150 are
  // not in the sum.
  EXPECT_EQ(h->totalBytes, 1000u * 2048 + 1000u * 2352);
  auto d = BuildDirectory(im.get());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->records[1].mode, 2);
  EXPECT_EQ(d->entries[1].flags, 0x01);
  // The directory part is cut off and the extension becomes .wav, or is added where the name has
  // none.
  EXPECT_STREQ(d->records[1].name, "Track 02.wav");
  EXPECT_STREQ(d->records[2].name, "three.wav");
  EXPECT_EQ(d->records[1].dataOffset, -1);
  EXPECT_EQ(d->records[0].startBlock, 16u);
  EXPECT_EQ(d->entries[0].startMsf, MsfFromBlock(16));
}

TEST(ImageWriter, AudioFirstHasNoSystemAreaShift) {
  auto im = NewImage();
  AddTrack(im.get(), kTrackAudio, 0, 300, "/m/a.wav");
  AddTrack(im.get(), kTrackData, 300, 400);
  auto d = BuildDirectory(im.get());
  ASSERT_TRUE(d);
  // firstStreamTrack counts from 1, and leadTracks is the number of tracks before it. With audio
  // in front, the data track keeps its start of 300 instead of moving on by 16.
  EXPECT_EQ(d->firstStreamTrack, 2);
  EXPECT_EQ(d->leadTracks, 1);
  EXPECT_EQ(d->records[0].startBlock, 0u);
  EXPECT_EQ(d->entries[0].startMsf, MsfFromBlock(0));
  EXPECT_EQ(d->records[1].startBlock, 300u);
  EXPECT_EQ(BuildHeader(im.get())->firstDataStart, 300u);
}

TEST(ImageWriter, DiscKinds) {
  // The kind follows from discFlags alone, as these images have no tracks. Bit 2 together with
  // another bit gives 6.
  const std::pair<uint32_t, int> kinds[] = {{1, 0}, {2, 5}, {3, 6}, {4, 2}, {5, 1}, {6, 6}, {7, 6}};
  for (auto [flags, kind] : kinds) {
    auto im = NewImage();
    im->discFlags = flags;
    auto h = BuildHeader(im.get());
    ASSERT_TRUE(h) << flags;
    EXPECT_EQ(h->discKind, kind) << flags;
    // Both sizes are 16 blocks: 16 * 2352 = 37632 when the raw bit is set, otherwise 16 * 2048 =
    // 32768.
    EXPECT_EQ(h->systemAreaBytes, (flags & 2) ? 37632u : 32768u);
  }
  for (uint32_t flags : {0u, 8u, 9u}) {
    auto im = NewImage();
    im->discFlags = flags;
    EXPECT_FALSE(BuildHeader(im.get())) << flags;
  }
}

TEST(ImageWriter, RefusesWhatTheFormatCannotHold) {
  TempDir dir;
  FILE* f = fopen(dir.File("x.vzi").c_str(), "wb");
  {
    // The total is stored in four bytes, and 2^32 is one more than they can hold.
    auto im = NewImage();  // 2^21 blocks of 2048 bytes = 4 GiB
    AddTrack(im.get(), kTrackData, 0, 1 << 21);
    EXPECT_EQ(WriteImageHeader(im.get(), f), 0);
  }
  {
    auto im = NewImage();
    AddTrack(im.get(), kTrackData, 0, 1000);
    im->streams[0].dataOffset = int64_t(1) << 32;
    EXPECT_EQ(WriteImageHeader(im.get(), f), 0);
  }
  {
    auto im = NewImage();  // 127 bytes of name fit, 128 do not
    AddTrack(im.get(), kTrackData, 0, 1000);
    // The directory part is not stored, so 123 letters and the four of .wav make 127 bytes.
    std::string name = "/m/" + std::string(123, 'n') + ".mp3";
    AddTrack(im.get(), kTrackAudio, 1000, 300, name.c_str());
    EXPECT_TRUE(BuildDirectory(im.get()));
    name = "/m/" + std::string(124, 'n') + ".mp3";
    im->tracks[1].sourcePath = name;
    EXPECT_FALSE(BuildDirectory(im.get()));
  }
  {
    auto im = NewImage();
    AddTrack(im.get(), kTrackData, 0, 1000);
    // The type is changed after AddTrack, so the stream and the flags are in order and the refusal
    // comes from the type.
    im->tracks[0].type = kTrackUnknown;
    EXPECT_EQ(WriteImageHeader(im.get(), f), 0);
  }
  fclose(f);
}

TEST(ImageWriter, WriteRunRules) {
  TempDir dir;
  auto im = NewImage();
  AddTrack(im.get(), kTrackData, 0, 2000);
  FILE* f = fopen(dir.File("r").c_str(), "wb");
  im->file = f;
  BlockRun run{};
  run.blockSize = 2336;
  run.count = 2;
  run.sectorMode = 2;
  run.buffer = NumberedBlocks(0, 2, 2336);
  // With 1000 blocks done, the next sector is block 1000, whose address is 00:15:25, written below
  // as BCD digits with the mode after it.
  im->streams[0].blocksDone = 1000;
  EXPECT_EQ(WriteRun(&run, im.get()), 2);
  EXPECT_EQ(im->streams[0].blocksDone, 1002);
  // Each block of 2336 bytes grows by 16, 12 of sync and 4 of header, to a full sector of 2352.
  EXPECT_EQ(im->position, 2 * 2352);
  im->streams[0].method = 1;
  EXPECT_EQ(WriteRun(&run, im.get()), 0) << "the writer never writes compressed streams";
  fclose(f);
  Bytes out = ReadFileBytes(dir.File("r"));
  // The size also shows that the refused run added nothing to the file.
  ASSERT_EQ(out.size(), 2u * 2352);
  EXPECT_EQ(Bytes(out.begin() + 12, out.begin() + 16), (Bytes{0x00, 0x15, 0x25, 0x02}));
  EXPECT_EQ(Bytes(out.begin() + 2352 + 12, out.begin() + 2352 + 16), (Bytes{0x00, 0x15, 0x26, 0x02}));
  EXPECT_EQ(Bytes(out.begin() + 16, out.begin() + 2352), NumberedBlocks(0, 1, 2336));
}

TEST(ImageWriter, WriteRunStopsAtAFailedWrite) {
  auto im = NewImage();
  AddTrack(im.get(), kTrackData, 0, 100);
  FILE* f = fopen("/dev/full", "wb");
  ASSERT_NE(f, nullptr);
  // Writes to /dev/full fail for lack of space. Without a buffer the error shows in the write
  // itself and not as late as fclose.
  setvbuf(f, nullptr, _IONBF, 0);
  im->file = f;
  BlockRun run{};
  run.blockSize = 2048;
  run.count = 4;
  run.buffer.assign(4 * 2048, 1);
  EXPECT_EQ(WriteRun(&run, im.get()), 0);
  // count is lowered to the blocks really written, and blocksDone does not move past them.
  EXPECT_EQ(run.count, 0);
  EXPECT_EQ(im->streams[0].blocksDone, 0);
  EXPECT_EQ(WriteImageHeader(im.get(), f), 0);
  fclose(f);
}

TEST(ImageWriter, RoundTripThroughTheReader) {
  TempDir dir;
  auto im = NewImage();
  strcpy(im->description, "round trip");
  AddTrack(im.get(), kTrackData, 0, 300);
  // The gap explains the next start: 300 + 150 = 450.
  im->tracks[0].postGap = 150;
  AddTrack(im.get(), kTrackRaw, 450, 40);
  AddTrack(im.get(), kTrackAudio, 490, 700, (dir.path() + "/song.mp3").c_str());
  Bytes data = NumberedBlocks(16, 284, 2048), raw = NumberedBlocks(450, 40, 2352);
  std::string path = dir.File("rt.vzi");
  ASSERT_TRUE(WriteWholeImage(im.get(), path, {data, raw}));

  auto back = std::make_unique<DiscImage>();
  ASSERT_EQ(OpenImage(path.c_str(), back.get()), 1);
  EXPECT_STREQ(back->description, "round trip");
  ASSERT_EQ(back->trackCount, 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(back->tracks[i].type, im->tracks[i].type) << i;
    EXPECT_EQ(back->tracks[i].start, im->tracks[i].start) << i;
    EXPECT_EQ(back->tracks[i].length, im->tracks[i].length) << i;
    EXPECT_EQ(back->tracks[i].postGap, im->tracks[i].postGap) << i;
  }
  EXPECT_EQ(std::string(back->tracks[2].sourcePath.c_str()), dir.File("song.wav"));
  EXPECT_EQ(back->totalMsf, im->totalMsf);
  EXPECT_EQ(back->discFlags, 7u);

  BlockRun run{};
  run.blockSize = 2048;
  Bytes got;
  StreamRecord* s = back->currentStream;
  for (int n = ReadFirstRun(back.get(), &run); n > 0; n = ReadNextRun(back.get(), &run)) {
    if (s->track->number == 0 && got.empty()) {
      EXPECT_EQ(run.buffer, Bytes(16 * 2048, 0));
      // The reader supplies the 16 blocks missing from the file as zeros in its first run. One
      // placeholder byte makes got non-empty, so this check happens once; the comparison below
      // skips that byte.
      got.push_back(0);
      continue;
    }
    got.insert(got.end(), run.buffer.begin(), run.buffer.begin() + n * 2048);
    if (s->blocksDone >= s->track->length) break;
  }
  EXPECT_EQ(Bytes(got.begin() + 1, got.end()), data);
  ASSERT_EQ(NextStream(back.get()), 1);
  run.blockSize = 2352;
  got.clear();
  // NextStream has changed currentStream, so s must be fetched again or the loop would watch the
  // finished stream.
  s = back->currentStream;
  for (int n = ReadFirstRun(back.get(), &run); n > 0; n = ReadNextRun(back.get(), &run)) {
    got.insert(got.end(), run.buffer.begin(), run.buffer.begin() + n * 2352);
    if (s->blocksDone >= s->track->length) break;
  }
  EXPECT_EQ(got, raw);
  CloseImage(back.get());
}

}  // namespace
