// The CHD writer against chdman: the same sectors as a CUE sheet with BIN
// files, made into a CHD by chdman createcd, must give the same SHA-1s and
// track entries; chdman verify passes on ours and extractcd gives the
// sectors back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "cd_sectors.h"
#include "chd_map.h"
#include "chd_tool.h"
#include "chd_writer.h"
#include "test_files.h"

namespace {

constexpr int kSector = kTestSectorBytes;

struct Track {
  chd::TrackType type;
  int pregap;     // sectors before index 1, in the track's file
  Bytes sectors;  // pregap included
};

const char* CueType(chd::TrackType t) {
  return t == chd::TrackType::Mode1 ? "MODE1/2352" : t == chd::TrackType::Mode2 ? "MODE2/2352" : "AUDIO";
}

std::string Msf(int sectors) {
  char text[16];
  snprintf(text, sizeof text, "%02d:%02d:%02d", sectors / 4500, sectors / 75 % 60, sectors % 75);
  return text;
}

// The disc as a CUE sheet with one BIN per track, the way -c writes it.
void WriteCueBin(const TempDir& dir, const std::vector<Track>& tracks) {
  std::string cue;
  for (size_t i = 0; i < tracks.size(); i++) {
    std::string bin = "t" + std::to_string(i + 1) + ".bin";
    WriteFileBytes(dir.File(bin), tracks[i].sectors);
    cue += "FILE \"" + bin + "\" BINARY\r\n  TRACK " + (i < 9 ? "0" : "") + std::to_string(i + 1) + " " +
           CueType(tracks[i].type) + "\r\n";
    if (tracks[i].pregap > 0) cue += "    INDEX 00 00:00:00\r\n";
    cue += "    INDEX 01 " + Msf(tracks[i].pregap) + "\r\n";
  }
  WriteFileBytes(dir.File("disc.cue"), Bytes(cue.begin(), cue.end()));
}

// Our CHD of the tracks, handed over in pieces of `piece` sectors.
bool WriteChd(const std::string& path, const std::vector<Track>& tracks, size_t piece = 16) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  chd::Writer writer(fd);
  bool ok = true;
  for (const Track& t : tracks) {
    size_t count = t.sectors.size() / kSector;
    for (size_t s = 0; s < count && ok; s += piece)
      ok = writer.Put(t.sectors.data() + s * kSector, std::min(piece, count - s), t.type);
    ok = ok && writer.EndTrack(t.type, t.pregap);
  }
  ok = ok && writer.Finish();
  close(fd);
  return ok;
}

class ChdWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ChdmanPresent()) GTEST_SKIP() << "chdman (mame-tools) is not installed";
  }

  // Ours and chdman's CHD of the same disc agree.
  void ExpectSameAsChdman(const std::vector<Track>& tracks) {
    WriteCueBin(dir, tracks);
    ASSERT_TRUE(WriteChd(dir.File("ours.chd"), tracks));
    Bytes all;
    for (const Track& t : tracks) all.insert(all.end(), t.sectors.begin(), t.sectors.end());
    EXPECT_EQ(DifferencesFromChdman(dir.File("disc.cue"), dir.File("ours.chd"), all, dir.path()), "");
  }

  TempDir dir;
};

// Data, audio after a gap, a raw mode-2 track after a gap, lengths that are
// no multiple of the 4-frame padding.
TEST_F(ChdWriter, MixedDiscMatchesChdman) {
  ExpectSameAsChdman({{chd::TrackType::Mode1, 0, Mode1Sectors(37, 0)},
                      {chd::TrackType::Audio, 150, Join({Silence(150), Tone(83, 1)})},
                      {chd::TrackType::Mode2, 150, Join({Mode2Sectors(150, 270), Mode2Sectors(41, 420)})},
                      {chd::TrackType::Audio, 0, Tone(2, 2)}});
}

// Every kind of hunk: stored (noise no codec shrinks), references to
// earlier hunks in and out of order, a run of equal hunks longer than one
// run code holds.
TEST_F(ChdWriter, HunkKindsMatchChdman) {
  Bytes noise = Noise(16 * kSector, 7);
  Bytes other = Noise(8 * kSector, 8);
  ExpectSameAsChdman({{chd::TrackType::Audio, 0,
                       Join({noise, other, noise, Silence(8 * 600), other, Tone(8, 3), noise, Silence(3)})},
                      {chd::TrackType::Mode1, 0, Mode1Sectors(20, 8 * 608 + 43)}});
}

// A failed write is told with its errno, not taken for success.
TEST(ChdWriterFailure, FullDiskIsReported) {
  int fd = open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  chd::Writer writer(fd, 2);
  Bytes noise = Noise(800 * kSector, 9);  // more than one buffer of stored hunks
  bool ok = writer.Put(noise.data(), 800, chd::TrackType::Audio) &&
            writer.EndTrack(chd::TrackType::Audio, 0) && writer.Finish();
  close(fd);
  EXPECT_FALSE(ok);
  EXPECT_EQ(writer.error(), ENOSPC);
}

TEST(ChdWriterFailure, NoTrackIsNoDisc) {
  chd::Writer writer(-1, 1);
  EXPECT_FALSE(writer.Finish());
}

// The map's Huffman code: never longer than a reader's 8 bits, always
// complete (the reader refuses anything else), one bit for a lone symbol.
TEST(ChdMapCode, LengthsAreLimitedAndComplete) {
  std::vector<uint32_t> fibonacci(16);
  fibonacci[0] = fibonacci[1] = 1;
  for (size_t i = 2; i < 16; i++) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
  const std::vector<std::vector<uint32_t>> cases = {
      fibonacci, {5, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, std::vector<uint32_t>(16, 3)};
  for (const auto& counts : cases) {
    std::vector<int> lengths = chd::HuffmanLengths(counts, 8);
    double kraft = 0;
    for (size_t s = 0; s < counts.size(); s++) {
      EXPECT_EQ(lengths[s] > 0, counts[s] > 0) << s;
      EXPECT_LE(lengths[s], 8);
      if (lengths[s] > 0) kraft += std::ldexp(1.0, -lengths[s]);
    }
    EXPECT_EQ(kraft, 1.0);
  }
  std::vector<uint32_t> lone(16, 0);
  lone[4] = 100;
  EXPECT_EQ(chd::HuffmanLengths(lone, 8)[4], 1);
}

}  // namespace
