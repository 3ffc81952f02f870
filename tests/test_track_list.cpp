// Track list operations: adding track files by kind, the seventy-track limit, raw
// data files, audio lengths, later sessions, swaps, removal, sorting, overlapping tracks.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "byte_io.h"
#include "cd_address.h"
#include "edc_ecc.h"
#include "image_builder.h"
#include "path_utils.h"
#include "sector_synthesis.h"
#include "test_files.h"
#include "track_list.h"

namespace {

std::string Probe(const std::string& name) {
  return TestDataPath("probes/" + name);
}

// The data size leaves out the 44-byte header. The default rate is that of CD audio: 44100 x 4 =
// 176400 bytes a second, or 75 sectors of 2352.
void WriteWav(const std::string& path, uint32_t dataSize, uint32_t byteRate = 176400) {
  WriteFileBytes(path, PcmWav(dataSize, byteRate));
}

// Drives the track list on a DiscImage in memory, with source files made in a temporary folder.
// SetUp prepares an empty list, and tests that go through several lists call InitImage again.
// After an edit, ExpectConsistent checks the links and addresses; Snapshot shows whether a refused
// edit left the record alone.
class TrackListTest : public ::testing::Test {
 protected:
  void SetUp() override { InitImage(image.get()); }
  std::string Copy(const std::string& from, const std::string& name) {
    std::filesystem::copy_file(from, dir.File(name));
    return dir.File(name);
  }
  // The whole record, for "nothing changed" checks.
  Bytes Snapshot() const {
    // Compares the object's own bytes, pointers included. What a pointer leads to outside the
    // record is not covered.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(image.get());
    return Bytes(p, p + sizeof(DiscImage));
  }
  // Walks the tracks once while counting data and audio records apart. The n-th audio track must
  // own the n-th audio record, and likewise for streams, with links in both directions. An edit
  // that moves a track without moving its record, or leaves an old pointer behind, fails here.
  void ExpectConsistent() {
    DiscImage* im = image.get();
    int data = 0, audio = 0;
    for (int i = 0; i < im->trackCount; i++) {
      const TrackRecord& t = im->tracks[i];
      EXPECT_EQ(t.number, i);
      if (t.type == kTrackAudio) {
        EXPECT_EQ(t.audio, &im->audioFiles[audio]) << "audio records in list order";
        EXPECT_EQ(im->audioFiles[audio].track, &t);
        EXPECT_EQ(im->audioFiles[audio].index, audio);
        audio++;
      } else {
        EXPECT_EQ(t.stream, &im->streams[data]) << "stream records in list order";
        EXPECT_EQ(im->streams[data].track, &t);
        EXPECT_EQ(im->streams[data].index, data);
        data++;
      }
      if (i > 0) {
        const TrackRecord& p = im->tracks[i - 1];
        // A track's start follows from the one before it. The rule holds for negative gaps too:
        // 30000 blocks with a gap of -10000 put the next track at 20000.
        EXPECT_EQ(p.start + p.length + p.postGap, t.start) << "track " << i;
      }
    }
    EXPECT_EQ(data, im->streamCount);
    EXPECT_EQ(audio, im->audioCount);
    if (im->trackCount == 0) {
      EXPECT_EQ(im->totalMsf, 0u);
    } else {
      const TrackRecord& last = im->tracks[im->trackCount - 1];
      // The total ends with the last track's blocks; the gap behind that track is not counted.
      EXPECT_EQ(im->totalMsf, MsfFromBlock(uint32_t(last.start + last.length)));
    }
  }

  TempDir dir;
  std::unique_ptr<DiscImage> image = std::make_unique<DiscImage>();
};

TEST_F(TrackListTest, IsoThenWavs) {
  std::string iso = Copy(Probe("plain.iso"), "game.iso");
  WriteWav(dir.File("game_02.wav"), 500 * 2352);
  WriteWav(dir.File("game_03.wav"), 300 * 2352);
  ASSERT_EQ(AddTrackFile(image.get(), iso.c_str()), 1);
  ASSERT_EQ(AddTrackFile(image.get(), dir.File("game_02.wav").c_str()), 1);
  ASSERT_EQ(AddTrackFile(image.get(), dir.File("game_03.wav").c_str()), 1);
  DiscImage* im = image.get();
  // A volume counts in blocks of 2048 bytes, and the starts below build on this: a data track is
  // followed by a gap of 150, an audio track by a gap of 1. The third track is therefore at
  // isoLength + 150 + 500 + 1.
  int isoLength = int(FileSize(iso.c_str()) / 2048);
  EXPECT_EQ(im->tracks[0].type, kTrackData);
  EXPECT_EQ(im->tracks[0].length, isoLength);
  EXPECT_EQ(im->tracks[0].postGap, 150);
  EXPECT_EQ(im->tracks[1].start, isoLength + 150);
  EXPECT_EQ(im->tracks[1].length, 500);
  EXPECT_EQ(im->tracks[1].blockSize, 2352);
  EXPECT_EQ(im->tracks[1].postGap, 1);
  EXPECT_EQ(im->tracks[2].start, isoLength + 150 + 501);
  EXPECT_EQ(im->totalMsf, MsfFromBlock(uint32_t(im->tracks[2].start + 300)));
  EXPECT_STREQ(im->description, "TESTVOL");
  EXPECT_EQ(im->discFlags, kDiscHasData | kDiscHasAudio);
  EXPECT_EQ(im->streams[0].sourceIsIsoVolume, 1);
  EXPECT_EQ(im->streams[0].dataOffset, 10102);
  EXPECT_EQ(im->streams[0].sectorMode, 1);
  // The source size is that of the whole file, so the 44 header bytes are included although the
  // track length leaves them out.
  EXPECT_EQ(im->audioFiles[0].sourceBytes, 500u * 2352 + 44);
  ExpectConsistent();
}

TEST_F(TrackListTest, KindByExtensionThenContent) {
  std::string upper = Copy(Probe("s16.wav"), "TRACK01.WAV");
  // The last extension decides, so the .wav in the middle of this name must not make the volume an
  // audio track. The other two names check capital letters.
  std::string isoNamedWav = Copy(Probe("plain.iso"), "track.wav.iso");
  std::string mp3 = Copy(Probe("stereo128.mp3"), "song.MP3");
  ASSERT_EQ(AddTrackFile(image.get(), upper.c_str()), 1);
  ASSERT_EQ(AddTrackFile(image.get(), isoNamedWav.c_str()), 1);
  ASSERT_EQ(AddTrackFile(image.get(), mp3.c_str()), 1);
  EXPECT_EQ(image->tracks[0].type, kTrackAudio);
  EXPECT_EQ(image->tracks[1].type, kTrackData);
  EXPECT_EQ(image->tracks[2].type, kTrackAudio);
  // For MP3 the block size is the bytes that play in one sector's time: 128 kbit/s is 16000 bytes
  // a second, and 16000 / 75 = 213.3, cut to 213.
  EXPECT_EQ(image->tracks[2].blockSize, 213);
  ExpectConsistent();
}

TEST_F(TrackListTest, FailedAddsChangeNothing) {
  // One good track comes first, so the snapshot also shows damage to an existing entry, not just a
  // half-made new one.
  ASSERT_EQ(AddTrackFile(image.get(), Copy(Probe("s16.wav"), "first.wav").c_str()), 1);
  std::string isoAsWav = Copy(Probe("plain.iso"), "notreally.wav");
  std::string tagged = dir.File("tagged.mp3");  // a tag that claims more than the file holds
  // The tag's size field holds seven bits a byte, so 0x7F in the third of its four bytes means 127
  // x 128 = 16256 bytes, in a file of 14.
  WriteFileBytes(tagged, Bytes{'I', 'D', '3', 4, 0, 0, 0, 0, 0x7F, 0, 0xFF, 0xFB, 0x90, 0x64});
  WriteFileBytes(dir.File("odd.bin"), Bytes(1000, 7));
  WriteFileBytes(dir.File("empty.bin"), Bytes());
  // The name alone is as long as the path limit, so the slash and the extension push the path past
  // it.
  std::string tooLong = "/" + std::string(kMaxPathBytes, 'x') + ".wav";
  Bytes before = Snapshot();
  for (const std::string& path :
       {isoAsWav, tagged, dir.File("odd.bin"), dir.File("missing.iso"), dir.File("missing.wav"), tooLong}) {
    EXPECT_EQ(AddTrackFile(image.get(), path.c_str()), 0) << path.substr(0, 80);
    // Comparing after every path names the one that left something behind.
    EXPECT_EQ(Snapshot(), before) << path.substr(0, 80);
  }
  // An empty file is a multiple of every block size: a track of no blocks.
  EXPECT_EQ(AddTrackFile(image.get(), dir.File("empty.bin").c_str()), 1);
}

// FIFOs would block the probes for ever; folders and devices have no length
// a track could be measured by. Each kind of add refuses them.
TEST_F(TrackListTest, OnlyRegularFilesAreAdded) {
  std::vector<std::string> paths = {"/", "/dev/zero"};
  // Kinds are chosen by extension, so a folder and a FIFO are made for every extension to reach
  // each way of adding a file.
  for (const char* name : {"x.iso", "x.wav", "x.mp3", "x.bin"}) {
    std::filesystem::create_directory(dir.File(std::string("folder-") + name));
    MakeFifo(dir.File(std::string("fifo-") + name));
    paths.push_back(dir.File(std::string("folder-") + name));
    paths.push_back(dir.File(std::string("fifo-") + name));
  }
  for (const std::string& path : paths) {
    // The ten-second limit turns a call that blocks on a FIFO into a failure instead of a test
    // that never ends. The raw add is tried on the same paths because it is a separate entry to
    // the list.
    EXPECT_EQ(ResultWithin(10, [&] { return AddTrackFile(image.get(), path.c_str()); }), 0) << path;
    EXPECT_EQ(ResultWithin(10, [&] { return AddRawTrack(image.get(), path.c_str()); }), 0) << path;
  }
}

// What packing cannot keep is recorded for the driver to report: the zeros
// that complete a cut-short last block, and the first block of the system
// area (the first 16 blocks, which an image never stores) that does not
// come back, plus one: of a volume its user data, of raw mode-1 sectors
// the whole sector, as synthesis makes it.
TEST_F(TrackListTest, BytesThePackerCannotKeep) {
  Bytes iso = ReadFileBytes(Probe("plain.iso"));
  int blocks = int(iso.size() / 2048);
  Bytes cut = iso, marked = iso;
  cut.insert(cut.end(), 1000, 0x5A);
  marked[16 * 2048 - 1] = 1;  // the last byte of the system area
  // Raw mode-1 sectors (no volume), whole, with one byte changed (-1: none).
  auto rawSectors = [](int count, int changedBlock, int changedByte = 16 + 2047) {
    // The head has to be built before the tail, because the checksum and parity in the tail are
    // computed over it. The byte is changed last, so the tail no longer fits the sector.
    Bytes raw(size_t(count) * 2352, 0);
    for (int k = 0; k < count; k++) {
      BuildSectorHead(&raw[size_t(k) * 2352], uint32_t(k), 1);
      FillMode1Tail(&raw[size_t(k) * 2352]);
    }
    if (changedBlock >= 0) raw[size_t(changedBlock) * 2352 + size_t(changedByte)] = 7;
    return raw;
  };
  // The system area value is the block's index plus one, so that 0 can mean nothing is lost: block
  // 15 gives 16, block 3 gives 4. Block 16 gives 0 because it is stored. Byte 2069 lies in the
  // reserved bytes behind the checksum and byte 14 in the sector address; neither is user data,
  // yet both count.
  struct Case {
    const char* name;
    Bytes bytes;
    int length, paddedBytes, systemAreaNonZero;
  } cases[] = {
      {"volume", iso, blocks, 0, 0},
      {"volume cut inside a block", cut, blocks + 1, 1048, 0},
      {"volume with a boot area", marked, blocks, 0, 16},
      {"raw sectors", rawSectors(20, -1), 20, 0, 0},
      {"raw sectors, data in block 15", rawSectors(20, 15), 20, 0, 16},
      {"raw sectors, data in block 16", rawSectors(20, 16), 20, 0, 0},
      {"raw sectors, a reserved byte in block 3", rawSectors(20, 3, 2069), 20, 0, 4},
      {"raw sectors, an address of its own in block 2", rawSectors(20, 2, 14), 20, 0, 3},
  };
  for (const Case& c : cases) {
    // Starting again for every case makes the new track number 0 with stream 0, where the checks
    // look.
    InitImage(image.get());
    WriteFileBytes(dir.File("track.bin"), c.bytes);
    ASSERT_EQ(AddTrackFile(image.get(), dir.File("track.bin").c_str()), 1) << c.name;
    EXPECT_EQ(image->tracks[0].length, c.length) << c.name;
    EXPECT_EQ(image->streams[0].paddedBytes, c.paddedBytes) << c.name;
    EXPECT_EQ(image->streams[0].systemAreaNonZero, c.systemAreaNonZero) << c.name;
  }
}

TEST_F(TrackListTest, SeventyTracks) {
  std::string wav = Copy(Probe("s16.wav"), "a.wav");
  // The same file may be added again and again; duplicates are not refused.
  for (int i = 0; i < 70; i++) ASSERT_EQ(AddTrackFile(image.get(), wav.c_str()), 1) << i;
  Bytes before = Snapshot();
  EXPECT_EQ(AddTrackFile(image.get(), wav.c_str()), 0);
  // The limit has to hold in the function for WAV files too, not just in the one that picks the
  // kind.
  EXPECT_EQ(AddWavTrack(image.get(), wav.c_str()), 0);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(image->trackCount, 70);
  ExpectConsistent();
}

TEST_F(TrackListTest, RawDataFiles) {
  WriteFileBytes(dir.File("two.bin"), Bytes(4704, 1));       // 2 x 2352, no multiple of 2048 or 2336
  WriteFileBytes(dir.File("mode1.bin"), Bytes(4816896, 1));  // 2352 x 2048: both; 2048 wins
  WriteFileBytes(dir.File("xa.bin"), Bytes(2336 * 3, 1));
  ASSERT_EQ(AddTrackFile(image.get(), dir.File("two.bin").c_str()), 1);
  ASSERT_EQ(AddTrackFile(image.get(), dir.File("mode1.bin").c_str()), 1);
  ASSERT_EQ(AddTrackFile(image.get(), dir.File("xa.bin").c_str()), 1);
  const TrackRecord* t = image->tracks;
  EXPECT_EQ(t[0].type, kTrackRaw);
  EXPECT_EQ(t[0].length, 2);
  EXPECT_EQ(t[0].blockSize, 2352);
  // A file that fits sectors of 2352 bytes becomes a raw mode-2 track when it has no volume and no
  // mode-1 sectors. All its bytes are 1, so nothing in the content can point to another kind.
  EXPECT_EQ(image->streams[0].sectorMode, 2);
  EXPECT_EQ(image->streams[0].sourceIsIsoVolume, 0);
  EXPECT_EQ(t[1].type, kTrackData);
  // 4816896 / 2048 = 2352 blocks; taken as raw sectors the length would have been 2048.
  EXPECT_EQ(t[1].length, 2352);
  EXPECT_EQ(image->streams[1].sectorMode, 1);
  EXPECT_EQ(t[2].blockSize, 2336);
  EXPECT_EQ(image->discFlags, kDiscHasData | kDiscHasRaw);
  ExpectConsistent();
}

TEST_F(TrackListTest, AudioLengths) {
  // One byte short of a second: 176399 / 2352 is just under 75, and a WAV length is rounded down
  // to 74. MP3 lengths are rounded up instead: 57330 / 588 = 97.5 becomes 98.
  WriteWav(dir.File("short.wav"), 176399);
  WriteWav(dir.File("second.wav"), 176400);
  // A first frame cut short: no frame to count, so the estimate from the size.
  Bytes cut(400, 0);
  // These four bytes are a valid frame header for 128 kbit/s at 44100 Hz. Such a frame takes 417
  // bytes, so with 400 in the file even the first one is incomplete.
  cut[0] = 0xFF, cut[1] = 0xFB, cut[2] = 0x90, cut[3] = 0x64;
  WriteFileBytes(dir.File("cut.mp3"), cut);
  ASSERT_EQ(AddTrackFile(image.get(), dir.File("short.wav").c_str()), 1);
  ASSERT_EQ(AddTrackFile(image.get(), dir.File("second.wav").c_str()), 1);
  ASSERT_EQ(AddTrackFile(image.get(), Probe("len_cbr.mp3").c_str()), 1);
  ASSERT_EQ(AddTrackFile(image.get(), dir.File("cut.mp3").c_str()), 1);
  EXPECT_EQ(image->tracks[0].length, 74);
  EXPECT_EQ(image->tracks[1].length, 75);
  EXPECT_EQ(image->tracks[2].length, 98) << "lame's 57330 samples in 588-sample sectors, raised";
  EXPECT_EQ(image->tracks[2].blockSize, 213);
  EXPECT_EQ(image->audioFiles[2].sourceBytes, uint32_t(FileSize(Probe("len_cbr.mp3").c_str())));
  EXPECT_EQ(image->tracks[3].length, 2) << "400 x 3 / 640 = 1.875, raised";
}

TEST_F(TrackListTest, LaterSessionStartFixesThePostGap) {
  WriteWav(dir.File("a.wav"), 300 * 2352);
  ASSERT_EQ(AddTrackFile(image.get(), dir.File("a.wav").c_str()), 1);
  ASSERT_EQ(AddTrackFile(image.get(), Probe("later.iso").c_str()), 1);
  // The volume brings its own start address, and adding it does not move that. The gap of the
  // track before is set to fill the distance: 20000 - 300 = 19700, in place of the usual 1.
  EXPECT_EQ(image->tracks[1].start, 20000);
  EXPECT_EQ(image->tracks[0].postGap, 20000 - 300);
  // A volume that claims to start before the previous track ends: the gap goes negative.
  InitImage(image.get());
  WriteWav(dir.File("long.wav"), 30000 * 2352);
  ASSERT_EQ(AddTrackFile(image.get(), dir.File("long.wav").c_str()), 1);
  ASSERT_EQ(AddTrackFile(image.get(), Probe("later.iso").c_str()), 1);
  // 20000 - 30000. The overlap is kept as a negative gap and is not refused when the file is
  // added; FindOverlappingTracks is what reports it.
  EXPECT_EQ(image->tracks[0].postGap, -10000);
}

TEST_F(TrackListTest, Swaps) {
  std::string iso = Copy(Probe("plain.iso"), "d.iso");
  WriteWav(dir.File("a.wav"), 500 * 2352);
  WriteWav(dir.File("b.wav"), 300 * 2352);
  WriteFileBytes(dir.File("r.bin"), Bytes(2352 * 10, 0));
  for (const std::string& p : {iso, dir.File("a.wav"), dir.File("b.wav"), dir.File("r.bin")})
    ASSERT_EQ(AddTrackFile(image.get(), p.c_str()), 1);
  Bytes before = Snapshot();
  // The first track has none before it and the last none after it, so both calls return 0 and
  // leave the record as it was.
  EXPECT_EQ(SwapWithPrevious(image.get(), 0), 0);
  EXPECT_EQ(SwapWithNext(image.get(), 3), 0);
  EXPECT_EQ(Snapshot(), before);

  ASSERT_EQ(SwapWithNext(image.get(), 1), 1);  // two audio tracks: their records change places too
  EXPECT_STREQ(image->tracks[1].sourcePath.c_str(), dir.File("b.wav").c_str());
  ExpectConsistent();
  // The order is now b.wav, the volume, a.wav, r.bin. The volume stays at 0 and b.wav starts there
  // as well, so b.wav's 300 blocks need a gap of -300 for the chain to hold.
  ASSERT_EQ(SwapWithNext(image.get(), 0), 1);  // data and audio: the record arrays stay
  EXPECT_EQ(image->tracks[0].type, kTrackAudio);
  EXPECT_EQ(image->tracks[0].start, 0);
  EXPECT_EQ(image->tracks[0].postGap, -300) << "the volume keeps the start its descriptors give";
  ExpectConsistent();
  ASSERT_EQ(SwapWithNext(image.get(), 2), 1);  // audio then raw
  EXPECT_EQ(image->tracks[2].type, kTrackRaw);
  ExpectConsistent();
  // A data track without a volume of its own that becomes first starts the disc.
  ASSERT_EQ(SwapWithPrevious(image.get(), 2), 1);
  // The first of these two swaps takes r.bin past the volume and this one past b.wav. It has no
  // start address of its own to keep, so as first track it gets 0, with the usual data gap of 150.
  ASSERT_EQ(SwapWithPrevious(image.get(), 1), 1);
  ASSERT_EQ(image->tracks[0].type, kTrackRaw);
  EXPECT_EQ(image->tracks[0].start, 0);
  EXPECT_EQ(image->tracks[0].postGap, 150);
  ExpectConsistent();
}

TEST_F(TrackListTest, RemoveTracks) {
  std::string iso = Copy(Probe("plain.iso"), "d.iso");
  WriteWav(dir.File("a.wav"), 500 * 2352);
  WriteWav(dir.File("b.wav"), 300 * 2352);
  for (const std::string& p : {iso, dir.File("a.wav"), dir.File("b.wav")})
    ASSERT_EQ(AddTrackFile(image.get(), p.c_str()), 1);
  // The stream goes with its track, and the later tracks move up one place. a.wav becomes first
  // and is placed at 0 again, though it stood behind the volume before.
  ASSERT_EQ(RemoveTrack(image.get(), 0), 1);
  EXPECT_EQ(image->trackCount, 2);
  EXPECT_EQ(image->streamCount, 0);
  EXPECT_EQ(image->streams[0].method, -1);
  EXPECT_EQ(image->streams[0].track, nullptr);
  EXPECT_STREQ(image->tracks[0].sourcePath.c_str(), dir.File("a.wav").c_str());
  EXPECT_EQ(image->tracks[0].start, 0);
  // The slot left free at the end is reset to unknown with an empty path but keeps its number,
  // which is its place in the array.
  EXPECT_EQ(image->tracks[2].type, kTrackUnknown);
  EXPECT_EQ(image->tracks[2].number, 2);
  EXPECT_EQ(image->tracks[2].sourcePath, "");
  ExpectConsistent();
  // Removes from the end, so the index of the remaining track does not change between the calls.
  ASSERT_EQ(RemoveTrack(image.get(), 1), 1);
  ASSERT_EQ(RemoveTrack(image.get(), 0), 1);
  EXPECT_EQ(image->trackCount, 0);
  EXPECT_EQ(image->audioCount, 0);
  EXPECT_EQ(image->audioFiles[0].track, nullptr);
  EXPECT_EQ(image->totalMsf, 0u);
  EXPECT_EQ(image->discFlags, kDiscHasData | kDiscHasAudio) << "flags are never cleared";
}

TEST_F(TrackListTest, Sort) {
  WriteWav(dir.File("b.wav"), 2352);
  WriteWav(dir.File("A.wav"), 2352);
  std::string iso = Copy(Probe("plain.iso"), "a.iso");
  for (const char* name : {"b.wav", "A.wav", "a.iso"})
    ASSERT_EQ(AddTrackFile(image.get(), dir.File(name).c_str()), 1);
  // The result is the number of exchanges of neighbours: b.wav passes A.wav and then a.iso, which
  // makes 2. Names compare by character code, capitals first; ignoring case would have put a.iso
  // before A.wav.
  EXPECT_EQ(SortTracks(image.get()), 2);
  EXPECT_STREQ(FileNamePart(image->tracks[0].sourcePath.c_str()), "A.wav");
  EXPECT_STREQ(FileNamePart(image->tracks[1].sourcePath.c_str()), "a.iso");
  EXPECT_STREQ(FileNamePart(image->tracks[2].sourcePath.c_str()), "b.wav");
  ExpectConsistent();
  // A sorted list needs no exchange and gives 0, as does a null image.
  EXPECT_EQ(SortTracks(image.get()), 0);
  EXPECT_EQ(SortTracks(nullptr), 0);
}

// The tracks of an existing image: a data track's blocks are stored for its
// address, so moves and sorts that would change a data start are refused.
TEST_F(TrackListTest, EditsThatKeepDataStarts) {
  WriteFileBytes(dir.File("z.bin"), Bytes(2048 * 40, 0));  // data first, as in an image
  for (const char* name : {"c.wav", "a.wav", "b.wav"}) WriteWav(dir.File(name), 100 * 2352);
  // c.wav is made longer than the other two, so exchanging it changes the starts of the audio
  // around it. That is allowed here because no data track follows.
  WriteWav(dir.File("c.wav"), 300 * 2352);
  for (const char* name : {"z.bin", "c.wav", "a.wav", "b.wav"})
    ASSERT_EQ(AddTrackFile(image.get(), dir.File(name).c_str()), 1);
  // The index names the later track of the pair, which changes places with the one before it. 0
  // has none before it, 1 would move the data track, and 4 lies past the end of the list; 2 and 3
  // exchange audio tracks.
  const struct { int i, keeps; } swaps[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 0}};
  Bytes before = Snapshot();
  for (const auto& s : swaps) EXPECT_EQ(SwapKeepsDataStarts(image.get(), s.i), s.keeps) << s.i;
  EXPECT_EQ(Snapshot(), before) << "the checks change nothing";

  EXPECT_EQ(SortAudioTracks(image.get()), 2);
  const char* sorted[] = {"z.bin", "a.wav", "b.wav", "c.wav"};
  for (int k = 0; k < 4; k++) EXPECT_STREQ(FileNamePart(image->tracks[k].sourcePath.c_str()), sorted[k]);
  EXPECT_EQ(image->tracks[0].start, 0);
  EXPECT_EQ(image->tracks[1].start, 40 + 150);
  ExpectConsistent();
  EXPECT_EQ(SortAudioTracks(image.get()), 0);
  EXPECT_EQ(SortAudioTracks(nullptr), 0);

  // Audio first and a data track far behind (a later session): exchanging
  // the audio tracks would place it again behind them, so nothing moves.
  InitImage(image.get());
  for (const char* name : {"b.wav", "a.wav", "z.bin"})
    ASSERT_EQ(AddTrackFile(image.get(), dir.File(name).c_str()), 1);
  // z.bin has no address of its own, so the later start is set by hand. The gap before it has to
  // be changed to match: a.wav begins at 101 and ends at 201, which leaves 19799.
  image->tracks[2].start = 20000;
  image->tracks[1].postGap = 20000 - (image->tracks[1].start + image->tracks[1].length);
  EXPECT_EQ(SwapKeepsDataStarts(image.get(), 1), 0);
  // The names are out of order, so a result of 0 means that the exchange was refused, not that
  // there was nothing to do.
  EXPECT_EQ(SortAudioTracks(image.get()), 0);
  EXPECT_EQ(image->tracks[2].start, 20000);
  EXPECT_STREQ(FileNamePart(image->tracks[0].sourcePath.c_str()), "b.wav");
}

TEST_F(TrackListTest, OverlappingTracks) {
  WriteWav(dir.File("short.wav"), 300 * 2352);
  Bytes header = PcmWav(0);  // a long WAV, sparse: only its header is written
  // Both sizes are patched by hand because the header was made for no data: the RIFF size at 4
  // counts 36 header bytes plus the samples, and the data size at 40 the samples alone. The file
  // is then extended to that size, with zeros for sound.
  PutLE(&header, 4, 36 + 30000 * 2352, 4);
  PutLE(&header, 40, 30000 * 2352, 4);
  WriteFileBytes(dir.File("long.wav"), header);
  std::filesystem::resize_file(dir.File("long.wav"), 44 + 30000 * 2352);
  // The two indexes are set to -1 before the call and must still be -1 when nothing is found. In
  // the last case the short track ends at 300, the long one covers 301 to 30301, and the volume at
  // 20000 falls inside it, so the pair is 1 and 2.
  struct Case {
    const char* name;
    std::vector<std::string> files;
    int found, first, second;
  } cases[] = {
      {"empty list", {}, 0, -1, -1},
      {"a volume after a short track", {dir.File("short.wav"), Probe("later.iso")}, 0, -1, -1},
      {"a volume inside a long track", {dir.File("long.wav"), Probe("later.iso")}, 1, 0, 1},
      {"the first overlapping pair",
       {dir.File("short.wav"), dir.File("long.wav"), Probe("later.iso")},
       1,
       1,
       2},
  };
  for (const Case& c : cases) {
    InitImage(image.get());
    for (const std::string& f : c.files) ASSERT_EQ(AddTrackFile(image.get(), f.c_str()), 1) << f;
    int first = -1, second = -1;
    EXPECT_EQ(FindOverlappingTracks(image.get(), &first, &second), c.found) << c.name;
    EXPECT_EQ(first, c.first) << c.name;
    EXPECT_EQ(second, c.second) << c.name;
  }
  // Not only neighbours: a track may reach past the next one.
  image->tracks[0].length = 50000;
  // Goes on with the list of the last case. The first track now reaches 50000 and the second
  // starts behind it at 60000, so the first runs into the volume at 20000, two places further on.
  image->tracks[1].start = 60000;
  int first = -1, second = -1;
  EXPECT_EQ(FindOverlappingTracks(image.get(), &first, &second), 1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 2);
  image->tracks[0].length = 0;  // a track of no length takes no sectors
  // Both output pointers may be null when just the answer is wanted.
  EXPECT_EQ(FindOverlappingTracks(image.get(), nullptr, nullptr), 0);
}

}  // namespace
