// The CHD reader against chdman: discs made into CHD files by chdman
// createcd, with every codec it offers, read back sector for sector; pregaps
// stored and not, copies of earlier hunks, a parent file; and the refusals of
// damaged, cut, parentless and GD-ROM files.
#include <gtest/gtest.h>
#include <nettle/sha1.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "cd_sectors.h"
#include "chd_reader.h"
#include "chd_tool.h"
#include "chd_writer.h"
#include "test_files.h"

using namespace chdread;

namespace {

// Builds small discs out of generated sectors, has chdman compress them, opens the result with
// OpenChd and compares what ReadChdSector returns byte for byte with what went in. WriteCueBin
// must run before CreateCd, since they share fixed names in one temporary folder: disc.cue goes in
// and disc.chd comes out, replacing the one before. ReadTracks then gathers the sectors for the
// comparison. The refusal tests look at the result code and the ChdProblem instead. The last two
// tests need no chdman: one reads a file made by chd::Writer, the other a file from the test data.
constexpr int kSector = kTestSectorBytes;

// The two pregap counts differ in where the sectors are: pregap counts sectors inside the sectors
// field, pregapLine ones that are nowhere in it. 30 sectors of silence before 17 of tone make
// pregap 30 and 47 sectors.
struct Track {
  const char* type;  // the CUE sheet's
  int pregap;        // sectors before INDEX 01 in the track's own file
  int pregapLine;    // a PREGAP line: sectors no file holds
  Bytes sectors;     // as the BIN holds them, pregap included
};

// A second has 75 sectors and a minute 4500, so 100 sectors become 00:01:25.
std::string Msf(int sectors) {
  char text[16];
  snprintf(text, sizeof text, "%02d:%02d:%02d", sectors / 4500, sectors / 75 % 60, sectors % 75);
  return text;
}

// The disc as a redump CUE sheet: one BIN per track.
void WriteCueBin(const TempDir& dir, const std::vector<Track>& tracks) {
  std::string cue;
  for (size_t i = 0; i < tracks.size(); i++) {
    std::string bin = "t" + std::to_string(i + 1) + ".bin";
    WriteFileBytes(dir.File(bin), tracks[i].sectors);
    // The fixed 0 gives a two-digit track number for tracks 1 to 9, enough for the three tracks
    // used here.
    cue += "FILE \"" + bin + "\" BINARY\n  TRACK 0" + std::to_string(i + 1) + " " + tracks[i].type + "\n";
    if (tracks[i].pregapLine > 0) cue += "    PREGAP " + Msf(tracks[i].pregapLine) + "\n";
    if (tracks[i].pregap > 0) cue += "    INDEX 00 00:00:00\n";
    // Each track has its own BIN, so the index counts from the start of that file, not of the
    // disc: a pregap of 30 gives 00:00:30.
    cue += "    INDEX 01 " + Msf(tracks[i].pregap) + "\n";
  }
  WriteFileBytes(dir.File("disc.cue"), Bytes(cue.begin(), cue.end()));
}

// Empty codecs leave out -c, so chdman takes its defaults. The extra text is appended as it stands
// and must bring its own leading blank.
bool CreateCd(const TempDir& dir, const std::string& codecs, const std::string& extra, std::string* log) {
  std::string c = codecs.empty() ? "" : " -c " + codecs;
  return RunCommand("chdman createcd -f -i '" + dir.File("disc.cue") + "' -o '" + dir.File("disc.chd") + "'" +
                        c + extra,
                    log) == 0;
}

// Every track's sectors as the reader gives them.
std::vector<Bytes> ReadTracks(const ChdDisc& disc, std::string* fault) {
  // One cursor serves the whole disc, so the step from one track to the next is read with what the
  // cursor kept.
  ChdCursor cursor;
  std::vector<Bytes> out;
  for (size_t t = 0; t < disc.tracks.size(); t++) {
    // The size comes from the frame count the reader reports, so a wrong count shows up as unequal
    // vectors when the caller compares.
    Bytes bytes(size_t(disc.tracks[t].frames) * kSector);
    for (int s = 0; s < disc.tracks[t].frames; s++) {
      HunkFault f;
      if (!ReadChdSector(disc, &cursor, int(t), s, &bytes[size_t(s) * kSector], nullptr, &f)) {
        *fault =
            "track " + std::to_string(t + 1) + " sector " + std::to_string(s) + ": " + std::to_string(int(f));
        // The failing track is left out and only the ones before it are returned, so callers check
        // the fault before they index the result by track.
        return out;
      }
    }
    out.push_back(std::move(bytes));
  }
  return out;
}

class ChdReader : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests below may count on chdman.
    if (!ChdmanPresent()) GTEST_SKIP() << "chdman (mame-tools) is not installed";
  }
  TempDir dir;
};

// Data, audio with a pregap in its own file, audio again: a redump set.
std::vector<Track> MixedDisc() {
  // The tracks have 21, 47 and 22 sectors. None is a multiple of the 4 frames a CHD pads its
  // tracks to, so the reader has to leave padding out after each.
  return {{"MODE1/2352", 0, 0, Mode1Sectors(21, 0)},
          {"AUDIO", 30, 0, Join({Silence(30), Tone(17, 1)})},
          {"AUDIO", 10, 0, Join({Tone(10, 2), Tone(12, 3)})}};
}

TEST_F(ChdReader, EveryCodecChdmanOffersGivesTheBinsBack) {
  const std::vector<Track> tracks = MixedDisc();
  WriteCueBin(dir, tracks);
  // The empty entry stands for chdman's own choice of codecs. Each round replaces disc.chd but
  // keeps the same CUE and BIN files.
  for (const char* codecs : {"", "cdlz", "cdzl", "cdfl", "cdlz,cdzl,cdfl", "cdzl,cdfl", "zlib", "lzma",
                             "huff", "flac", "zlib,huff,flac", "none"}) {
    SCOPED_TRACE(codecs);
    std::string log;
    ASSERT_TRUE(CreateCd(dir, codecs, "", &log)) << log;
    std::unique_ptr<ChdDisc> disc;
    ChdProblem problem;
    ASSERT_EQ(OpenChd(dir.File("disc.chd").c_str(), nullptr, &disc, &problem), ReadResult::Ok)
        << int(problem.refusal) << " " << problem.detail;
    // This has to stop the test on a mismatch, because the loop below indexes both lists with the
    // same number.
    ASSERT_EQ(disc->tracks.size(), tracks.size());
    std::string fault;
    std::vector<Bytes> read = ReadTracks(*disc, &fault);
    ASSERT_EQ(fault, "");
    // The pregap's silence repeats: hunks that copy earlier ones (but an
    // uncompressed file keeps every hunk).
    EXPECT_EQ(std::string(codecs) != "none",
              std::any_of(disc->map.begin(), disc->map.end(),
                          [](const HunkEntry& e) { return e.kind == HunkKind::Self; }));
    for (size_t t = 0; t < tracks.size(); t++) {
      EXPECT_EQ(disc->tracks[t].pregap, tracks[t].pregap) << t;
      EXPECT_EQ(disc->tracks[t].pregapStored, tracks[t].pregap > 0) << t;
      // Comparing inside EXPECT_TRUE makes a failure name the track instead of printing the
      // vectors.
      EXPECT_TRUE(read[t] == tracks[t].sectors) << "track " << t + 1;
    }
  }
}

TEST_F(ChdReader, ChdmanExtractcdAndTheReaderAgree) {
  // A pregap from a PREGAP line is on the disc but in no file.
  std::vector<Track> tracks = {{"MODE2/2352", 0, 0, Mode2Sectors(30, 0)},
                               {"AUDIO", 0, 100, Tone(20, 4)},
                               {"MODE1/2352", 150, 0, Mode1Sectors(150 + 19, 0)}};
  WriteCueBin(dir, tracks);
  std::string log;
  ASSERT_TRUE(CreateCd(dir, "", "", &log)) << log;
  ASSERT_EQ(RunCommand("chdman extractcd -f -i '" + dir.File("disc.chd") + "' -o '" + dir.File("back.cue") +
                           "' -ob '" + dir.File("back.bin") + "'",
                       &log),
            0)
      << log;
  std::unique_ptr<ChdDisc> disc;
  ChdProblem problem;
  ASSERT_EQ(OpenChd(dir.File("disc.chd").c_str(), nullptr, &disc, &problem), ReadResult::Ok)
      << problem.detail;
  std::string fault;
  std::vector<Bytes> read = ReadTracks(*disc, &fault);
  ASSERT_EQ(fault, "");
  Bytes all;
  for (const Bytes& t : read) all.insert(all.end(), t.begin(), t.end());
  // extractcd puts the tracks one after another into a single BIN, so the reader's tracks are
  // joined in the same order first.
  EXPECT_TRUE(all == ReadFileBytes(dir.File("back.bin")));
  EXPECT_FALSE(disc->tracks[1].pregapStored);
  EXPECT_EQ(disc->tracks[1].pregap, 100);
  // Sector 0 is the first stored one. The unstored pregap still takes up addresses 30 to 129, so
  // it lies at 130.
  EXPECT_EQ(ChdSectorLba(disc->tracks[1], 0), 30 + 100);
  // Here the pregap is stored, so sector 0 lies at 150 and sector 150, where index 1 begins, at
  // 300.
  EXPECT_EQ(ChdSectorLba(disc->tracks[2], 150), 30 + 100 + 20 + 150);
}

// Without a disc to fill, the opened one goes into a local pointer and is freed on return; callers
// that only check a refusal leave it out.
ReadResult Open(const std::string& path, const char* parent, ChdProblem* problem,
                std::unique_ptr<ChdDisc>* disc = nullptr) {
  std::unique_ptr<ChdDisc> own;
  return OpenChd(path.c_str(), parent, disc ? disc : &own, problem);
}

TEST_F(ChdReader, AParentIsNeededByItsSha1) {
  std::vector<Track> tracks = MixedDisc();
  WriteCueBin(dir, tracks);
  std::string log;
  ASSERT_TRUE(CreateCd(dir, "", "", &log)) << log;
  // The name disc.chd has to be free, or the next CreateCd would overwrite the parent.
  ASSERT_EQ(rename(dir.File("disc.chd").c_str(), dir.File("parent.chd").c_str()), 0);
  // The new track is 22 sectors long like the old one, so the layout stays and the first two
  // tracks still match the parent.
  tracks[2].sectors = Tone(22, 9);  // the child differs in its last track
  WriteCueBin(dir, tracks);
  ASSERT_TRUE(CreateCd(dir, "", " -op '" + dir.File("parent.chd") + "'", &log)) << log;
  ChdSums parent = ChdmanInfo(dir.File("parent.chd"));

  ChdProblem problem;
  EXPECT_EQ(Open(dir.File("disc.chd"), nullptr, &problem), ReadResult::Damaged);
  EXPECT_EQ(problem.refusal, ChdRefusal::NeedsParent);
  // The refusal carries the SHA-1 of the parent that is wanted, the same value chdman prints for
  // parent.chd.
  EXPECT_EQ(problem.detail, parent.sha1);

  // The CUE sheet is still the child's, so this file holds the same sectors as the child and is
  // refused as a parent all the same: the SHA-1 decides, not the content.
  ASSERT_TRUE(CreateCd(dir, "", "", &log)) << log;  // a CHD of another disc is no parent
  ASSERT_EQ(rename(dir.File("disc.chd").c_str(), dir.File("other.chd").c_str()), 0);
  // The rename took disc.chd away, so the child is made a second time.
  ASSERT_TRUE(CreateCd(dir, "", " -op '" + dir.File("parent.chd") + "'", &log)) << log;
  EXPECT_EQ(Open(dir.File("disc.chd"), dir.File("other.chd").c_str(), &problem), ReadResult::Damaged);
  EXPECT_EQ(problem.refusal, ChdRefusal::WrongParent);

  std::unique_ptr<ChdDisc> disc;
  ASSERT_EQ(Open(dir.File("disc.chd"), dir.File("parent.chd").c_str(), &problem, &disc), ReadResult::Ok);
  // At least one hunk must refer to the parent; otherwise the comparison below would pass without
  // ever reading from it.
  EXPECT_TRUE(std::any_of(disc->map.begin(), disc->map.end(),
                          [](const HunkEntry& e) { return e.kind == HunkKind::Parent; }));
  std::string fault;
  std::vector<Bytes> read = ReadTracks(*disc, &fault);
  ASSERT_EQ(fault, "");
  for (size_t t = 0; t < tracks.size(); t++) EXPECT_TRUE(read[t] == tracks[t].sectors) << "track " << t + 1;
}

// Finds the first place of `what` in the file's bytes.
size_t Find(const Bytes& bytes, const std::string& what) {
  auto at = std::search(bytes.begin(), bytes.end(), what.begin(), what.end());
  // The npos result ends the loop in the "no tracks" case. The other cases index with the result
  // directly, so their text must be in the file.
  return at == bytes.end() ? std::string::npos : size_t(at - bytes.begin());
}

TEST_F(ChdReader, DamageIsNamedAndFilesThatAreNoCdAreRefused) {
  WriteCueBin(dir, MixedDisc());
  std::string log;
  ASSERT_TRUE(CreateCd(dir, "cdlz,cdzl", "", &log)) << log;
  const Bytes good = ReadFileBytes(dir.File("disc.chd"));
  std::unique_ptr<ChdDisc> disc;
  ChdProblem problem;
  ASSERT_EQ(Open(dir.File("disc.chd"), nullptr, &problem, &disc), ReadResult::Ok);
  // Taken as a copy, since the map goes away with the disc two lines on.
  const HunkEntry first = disc->map[0];
  // Only a hunk with coded data of its own has bytes in the file that the damage at the end of
  // this test can hit.
  ASSERT_EQ(first.kind, HunkKind::Codec);
  disc.reset();

  struct Case {
    const char* name;
    std::function<void(Bytes*)> change;
    ReadResult result;
    ChdRefusal refusal;
  };
  // Each case changes one thing in an intact file. Byte 0 belongs to the CHD signature, byte 15 is
  // the low byte of the big-endian version and byte 16 begins the first codec's tag; 100 bytes are
  // fewer than a version 5 header has.
  const Case cases[] = {
      {"not a CHD", [](Bytes* b) { (*b)[0] = 'X'; }, ReadResult::NotThisFormat, ChdRefusal::NotChd},
      {"version 6", [](Bytes* b) { (*b)[15] = 6; }, ReadResult::UnsupportedVersion, ChdRefusal::Version},
      {"cut in its header", [](Bytes* b) { b->resize(100); }, ReadResult::Damaged, ChdRefusal::Damaged},
      {"cut before its end", [](Bytes* b) { b->resize(b->size() - 40); }, ReadResult::Damaged,
       ChdRefusal::Damaged},
      {"an unknown codec", [](Bytes* b) { (*b)[16] = 'X'; }, ReadResult::Damaged, ChdRefusal::Codec},
      {"GD-ROM", [](Bytes* b) { memcpy(&(*b)[Find(*b, "CHT2")], "CHGD", 4); }, ReadResult::Damaged,
       ChdRefusal::GdRom},
      {"no tracks",
       [](Bytes* b) {
         // Each round overwrites the tag it found, so the search moves on and ends after the last
         // track. The new tag is as long as the old one, which keeps all offsets in the file.
         for (size_t at; (at = Find(*b, "CHT2")) != std::string::npos;) memcpy(&(*b)[at], "GDDD", 4);
       },
       ReadResult::Damaged, ChdRefusal::NotCd},
      {"a track entry", [](Bytes* b) { (*b)[Find(*b, "FRAMES:") + 7] = 'x'; }, ReadResult::Damaged,
       ChdRefusal::Damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so changes do not add up.
    Bytes bytes = good;
    c.change(&bytes);
    WriteFileBytes(dir.File("bad.chd"), bytes);
    EXPECT_EQ(Open(dir.File("bad.chd"), nullptr, &problem), c.result);
    EXPECT_EQ(problem.refusal, c.refusal);
  }
  // Nothing wrote this file; a missing file is told apart from a damaged one.
  EXPECT_EQ(Open(dir.File("none.chd"), nullptr, &problem), ReadResult::Unreadable);

  // A damaged hunk opens, and its reads fail naming it.
  Bytes bytes = good;
  // Half the length past the offset lies in the middle of the hunk's coded bytes, and an XOR with
  // a value other than zero changes the byte whatever it was.
  bytes[size_t(first.offset + first.length / 2)] ^= 0x55;
  WriteFileBytes(dir.File("bad.chd"), bytes);
  ASSERT_EQ(Open(dir.File("bad.chd"), nullptr, &problem, &disc), ReadResult::Ok);
  ChdCursor cursor;
  uint8_t sector[kSector];
  HunkFault fault;
  EXPECT_FALSE(ReadChdSector(*disc, &cursor, 0, 0, sector, nullptr, &fault));
  // Which fault comes depends on the codec: it may fail on the changed byte, or decode to wrong
  // bytes that the checksum then catches.
  EXPECT_TRUE(fault == HunkFault::Undecodable || fault == HunkFault::Crc) << int(fault);
  // Sector 20 is the last of the track's 21. It is read with the cursor of the failed read, which
  // must still be usable.
  EXPECT_TRUE(ReadChdSector(*disc, &cursor, 0, 20, sector, nullptr, &fault));  // a later hunk
}

// Our writer's zstd set, which the chdman of this system cannot make: read
// back by the reader, each codec where it fits.
TEST(ChdReaderZstd, OurCdzsFilesReadBack) {
  TempDir dir;
  const Bytes data = Mode1Sectors(30, 0), sound = Join({Silence(20), Tone(25, 5)});
  int fd = open(dir.File("z.chd").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  {
    // The braces end the writer's life before the descriptor is closed below.
    chd::Writer writer(fd, 2, chd::CodecSet::Zstd);
    ASSERT_TRUE(writer.Put(data.data(), 30, chd::TrackType::Mode1));
    ASSERT_TRUE(writer.EndTrack(chd::TrackType::Mode1, 0));
    ASSERT_TRUE(writer.Put(sound.data(), 45, chd::TrackType::Audio));
    // The 20 is the pregap, the silence at the head of the 45 sectors just put.
    ASSERT_TRUE(writer.EndTrack(chd::TrackType::Audio, 20));
    ASSERT_TRUE(writer.Finish());
  }
  close(fd);
  std::unique_ptr<ChdDisc> disc;
  ChdProblem problem;
  ASSERT_EQ(OpenChd(dir.File("z.chd").c_str(), nullptr, &disc, &problem), ReadResult::Ok) << problem.detail;
  EXPECT_EQ(disc->header.codecs[0], kCodecCdZstd);
  EXPECT_EQ(disc->header.codecs[1], kCodecCdFlac);
  EXPECT_EQ(disc->header.codecs[2], 0u);
  // Two entries are enough because the header lists two codecs. Both must turn up in the map, or
  // one of them would go untested.
  bool used[2] = {};
  for (const HunkEntry& e : disc->map)
    if (e.kind == HunkKind::Codec) used[e.codec] = true;
  EXPECT_TRUE(used[0] && used[1]);
  std::string fault;
  std::vector<Bytes> read = ReadTracks(*disc, &fault);
  ASSERT_EQ(fault, "");
  ASSERT_EQ(read.size(), 2u);
  EXPECT_TRUE(read[0] == data);
  EXPECT_TRUE(read[1] == sound);
  EXPECT_TRUE(disc->tracks[1].pregapStored);
}

// A cdzs file of a chdman that writes zstd (tests/data/chd/make_cdzs_fixture.sh
// made it and printed the SHA-1 of what that chdman's extractcd gives).
TEST(ChdReaderZstd, ChdmansCdzsFileReads) {
  std::unique_ptr<ChdDisc> disc;
  ChdProblem problem;
  ASSERT_EQ(OpenChd(TestDataPath("chd/cdzs.chd").c_str(), nullptr, &disc, &problem), ReadResult::Ok);
  EXPECT_EQ(disc->header.codecs[0], kCodecCdZstd);
  std::string fault;
  std::vector<Bytes> read = ReadTracks(*disc, &fault);
  ASSERT_EQ(fault, "");
  sha1_ctx sha;
  sha1_init(&sha);
  // The tracks are hashed in order as one stream, which gives the digest of all of them joined in
  // a single BIN.
  for (const Bytes& t : read) sha1_update(&sha, t.size(), t.data());
  uint8_t digest[SHA1_DIGEST_SIZE];
  sha1_digest(&sha, sizeof digest, digest);
  char hex[2 * SHA1_DIGEST_SIZE + 1];
  // Each call writes two digits and a terminator, and the next call overwrites that terminator;
  // the array's extra byte holds the last one.
  for (int i = 0; i < SHA1_DIGEST_SIZE; i++) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  EXPECT_STREQ(hex, "1d34ce3d979aaea9c61369a4d4cacc6461cf0691");
}

}  // namespace
