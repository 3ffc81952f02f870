// Image to track images (the extract job): layouts, block sizes and failures
// through the real program in terminal mode; the stop, the declined
// overwrite and the output names in-process over a scripted host.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "cd_address.h"
#include "byte_io.h"
#include "compressed_track.h"
#include "disc_image.h"
#include "extract_tracks.h"
#include "image_builder.h"
#include "message_request.h"
#include "program_runner.h"
#include "sector_synthesis.h"
#include "conversion_options.h"
#include "scripted_host.h"

namespace {

const char* kNoWarning = "[VZI2ISO_MISC]\nWARN_XA=0\nVERBOSE=1\n";

class ImageToTracks : public ::testing::Test {
 protected:
  ImageToTracks() : runner(VZI_PROGRAM) {}
  std::string File(const std::string& name) { return runner.File(name); }
  Bytes Read(const std::string& name) { return ReadFileBytes(File(name)); }
  bool Exists(const std::string& name) { return std::filesystem::exists(File(name)); }
  ProgramRunner runner;
};

TEST_F(ImageToTracks, SingleTrackLayouts) {
  Bytes stored = TextBlocks(24);  // a 40-block track
  Bytes expected(32768, 0);
  Append(&expected, stored);
  for (uint16_t layout : {0, 1, 2, 3, 6, 8}) {
    Bytes image = SingleTrackImage(layout, 40 * 2048);
    if (layout == 1 || layout == 3 || layout == 6 || layout == 8) {
      if (layout == 3 || layout == 8) PutLE(&image, image.size(), 0, 4);
      HighCompressEncoder hc;
      Append(&image,
             CompressedStream(stored, 2048, layout == 1 || layout == 3 ? 1 : 2, uint32_t(image.size()), &hc));
    } else {
      Append(&image, stored);
    }
    std::string name = "game" + std::to_string(layout);
    WriteFileBytes(File(name + ".vzi"), image);
    RunResult r = runner.Run(name + ".vzi");
    ASSERT_EQ(r.status, 0) << layout << r.err;
    EXPECT_EQ(Read(name + "_01.iso"), expected) << "layout " << layout;
  }
}

TEST_F(ImageToTracks, MixedDiscAndTheRawWarning) {
  Bytes data = NumberedBlocks(16, 24, 2048), raw = RawSectors(1000, 20, 2);
  uint32_t rawOffset = 10102 + uint32_t(data.size());
  Bytes image = MultiTrackImage({{0x41, MsfFromBlock(16), 16, 40, 0, 10102, ""},
                                 {0x01, MsfFromBlock(190), 190, 490, 2, 0, "x_02.wav"},
                                 {0x41, MsfFromBlock(1000), 1000, 1020, 3, rawOffset, ""},
                                 {0x41, MsfFromBlock(1100), 1100, 1200, 6, 0, ""}});
  Append(&image, data);
  Append(&image, raw);
  WriteFileBytes(File("x.vzi"), image);
  RunResult r = runner.Run("x.vzi", "ok\n");  // the raw track's question
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("track 03 is RAW (MODE2 XA) format"), std::string::npos) << r.err;
  Bytes first(32768, 0);
  Append(&first, data);
  EXPECT_EQ(Read("x_01.iso"), first);
  EXPECT_EQ(Read("x_03.xa"), Cut(raw, 16, 2336)) << "the default 2336 bytes: the sector less sync and header";
  EXPECT_FALSE(Exists("x_02.cda"));
  EXPECT_NE(r.err.find("1/4"), std::string::npos) << "the track counter counts every track";
  EXPECT_NE(r.err.find("Wrote " + File("x_01.iso") + "\nWrote " + File("x_03.xa") + "\n"), std::string::npos)
      << "where the files went: " << r.err;

  std::filesystem::remove(File("x_03.xa"));
  r = runner.Run("x.vzi next.vzi", "ok\ncancel\n");  // overwrite x_01.iso: ok; raw warning: cancel
  EXPECT_EQ(r.status, 1) << "next.vzi does not exist";
  EXPECT_FALSE(Exists("x_03.xa"));
  EXPECT_NE(
      r.err.find("The raw track was skipped. Its block size (2048, 2336 or 2352) is set by OUTPUT_BLOCK"),
      std::string::npos)
      << "says where the block size is set: " << r.err;
  EXPECT_NE(r.err.find("next.vzi"), std::string::npos) << "the run goes on with the next file";
  EXPECT_NE(r.err.find("2 files: 0 done, 1 skipped, 1 failed"), std::string::npos)
      << "declined is skipped: " << r.err;
}

// Mode-2 sectors are cut as the block-size setting says; mode-1 sectors
// always give the 2048 bytes of their user data, an ISO.
TEST_F(ImageToTracks, RawFirstTrackBlockSizes) {
  struct {
    int mode, setting;
    const char* suffix;
    int offset, size;
  } cases[] = {{1, 2048, ".iso", 16, 2048}, {2, 2048, ".iso", 24, 2048}, {1, 2336, ".iso", 16, 2048},
               {2, 2336, ".xa", 16, 2336},  {1, 2352, ".iso", 16, 2048}, {2, 2352, ".raw", 0, 2352}};
  for (const auto& c : cases) {
    Bytes raw = RawSectors(16, 24, c.mode);
    Bytes image = MultiTrackImage({{0x41, MsfFromBlock(16), 16, 40, 3, 10102, ""}});
    Append(&image, raw);
    WriteFileBytes(File("r.vzi"), image);
    runner.WriteSettings(std::string(kNoWarning) + "[VZI2ISO_XA]\nOUTPUT_BLOCK=" + std::to_string(c.setting) +
                         "\n[VZI2ISO_SUFFIX]\n2352='.RAW'\n");
    RunResult r = runner.Run("r.vzi");
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes system(16 * 2352, 0);
    SynthesizeSystemArea(system.data(), c.mode);
    Bytes all = system;
    Append(&all, raw);
    std::string out = std::string("r_01") + c.suffix;
    EXPECT_EQ(Read(out), Cut(all, c.offset, c.size)) << c.mode << "/" << c.setting;
    std::filesystem::remove(File(out));
  }
}

// A raw track of mode-1 sectors is no XA track: no question, and its file is
// the ISO of its user data.
TEST_F(ImageToTracks, RawModeOneTrackIsAnIsoWithoutQuestion) {
  Bytes raw = RawSectors(16, 24, 1);
  Bytes image = MultiTrackImage({{0x41, MsfFromBlock(16), 16, 40, 3, 10102, ""}});
  Append(&image, raw);
  WriteFileBytes(File("g.vzi"), image);
  runner.WriteSettings("[VZI2ISO_XA]\nOUTPUT_BLOCK=2336\n");  // the question on, as by default
  RunResult r = runner.Run("g.vzi", "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("RAW (MODE2 XA)"), std::string::npos) << r.err;
  Bytes all(16 * 2352, 0);
  SynthesizeSystemArea(all.data(), 1);
  Append(&all, raw);
  EXPECT_EQ(Read("g_01.iso"), Cut(all, 16, 2048));
  EXPECT_FALSE(Exists("g_01.xa"));
}

// A raw track after the first has no system area to tell its mode: its own
// sector headers do, so a mode-1 track's 2048-byte blocks are its user data.
TEST_F(ImageToTracks, RawLaterTrackTakesItsSectorsMode) {
  for (int mode : {1, 2}) {
    Bytes data = NumberedBlocks(16, 24, 2048), raw = RawSectors(1000, 20, mode);
    Bytes image =
        MultiTrackImage({{0x41, MsfFromBlock(16), 16, 40, 0, 10102, ""},
                         {0x41, MsfFromBlock(1000), 1000, 1020, 3, 10102 + uint32_t(data.size()), ""}});
    Append(&image, data);
    Append(&image, raw);
    WriteFileBytes(File("m.vzi"), image);
    runner.WriteSettings(std::string(kNoWarning) + "[VZI2ISO_XA]\nOUTPUT_BLOCK=2048\n");
    RunResult r = runner.Run("m.vzi");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read("m_02.iso"), Cut(raw, mode == 1 ? 16 : 24, 2048)) << "mode " << mode;
    std::filesystem::remove(File("m_01.iso"));
    std::filesystem::remove(File("m_02.iso"));
  }
}

TEST_F(ImageToTracks, Failures) {
  WriteFileBytes(File("empty.vzi"), SingleTrackImage(4, 40 * 2048));
  RunResult r = runner.Run("empty.vzi next.vzi");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("empty.vzi has no data track"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("not processed:\n\n" + File("next.vzi")), std::string::npos) << r.err;

  Bytes image = SingleTrackImage(0, 40 * 2048);
  Append(&image, NumberedBlocks(16, 24, 2048));
  WriteFileBytes(File("g.vzi"), image);
  runner.WriteSettings("[VZI2ISO_FOLDER]\nMODE=0\nNAME='/no/such/folder'\n");
  r = runner.Run("g.vzi missing.vzi");
  EXPECT_EQ(r.status, 1) << "both files failed; the run went on";
  EXPECT_NE(r.err.find("Can't create /no/such/folder/g_01.iso"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Can't open " + File("missing.vzi")), std::string::npos);

  // An uncompressed image cut short: the image, the track and what is
  // missing are named, and the short output is removed.
  runner.WriteSettings("");
  Bytes plainCut = SingleTrackImage(0, 40 * 2048);
  Append(&plainCut, NumberedBlocks(16, 20, 2048));
  WriteFileBytes(File("short.vzi"), plainCut);
  r = runner.Run("short.vzi");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(File("short.vzi") + " track 01 ends early: 4 blocks are missing"), std::string::npos)
      << r.err;
  EXPECT_FALSE(Exists("short_01.iso"));

  // The same for the last chunk of an LZ track cut short.
  Bytes lz = SingleTrackImage(1, 40 * 2048);
  HighCompressEncoder unused;
  Append(&lz, CompressedStream(TextBlocks(24), 2048, 1, uint32_t(lz.size()), &unused));
  lz.resize(lz.size() - 20);
  WriteFileBytes(File("cut.vzi"), lz);
  r = runner.Run("cut.vzi");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(File("cut.vzi") + " track 01 ends early: 8 blocks are missing"), std::string::npos)
      << r.err;
  EXPECT_FALSE(Exists("cut_01.iso"));

  // The same for High Compress.
  Bytes hc = SingleTrackImage(6, 40 * 2048);
  HighCompressEncoder enc;
  Append(&hc, CompressedStream(TextBlocks(24), 2048, 2, uint32_t(hc.size()), &enc));
  hc.resize(hc.size() - 20);
  WriteFileBytes(File("hc.vzi"), hc);
  r = runner.Run("hc.vzi");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(File("hc.vzi") + " track 01 ends early: 8 blocks are missing"), std::string::npos)
      << r.err;
  EXPECT_FALSE(Exists("hc_01.iso"));

  // A chunk that cannot be decoded, inside the file: the block it begins at is named.
  Bytes bad = SingleTrackImage(6, 56 * 2048);
  HighCompressEncoder enc2;
  Bytes stream = CompressedStream(TextBlocks(40), 2048, 2, uint32_t(bad.size()), &enc2);
  uint32_t second = GetU32LE(&stream[4]) - uint32_t(bad.size());  // the second chunk's offset in the stream
  for (size_t i = second + 2; i < second + 40; i++) stream[i] = 0xFF;
  Append(&bad, stream);
  WriteFileBytes(File("bad.vzi"), bad);
  r = runner.Run("bad.vzi");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(File("bad.vzi") + " track 01: the data from block 32 on is damaged"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(Exists("bad_01.iso"));
}

// ---- in-process, over a scripted host: the stop, the declined overwrite, the names

// Confirms a stop at the first poll after the question whether to replace
// a file: the user pressed Cancel while it was asked.
class StopAfterOverwriteQuestion : public ScriptedHost {
 public:
  int Tell(const MessageRequest& message) override {
    if (message.title == "QUERY") stopAtPoll = polls;
    return ScriptedHost::Tell(message);
  }
};

class ExtractJob : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two data streams of 40 and 20 blocks.
    Bytes a = NumberedBlocks(16, 24, 2048), b = NumberedBlocks(190, 20, 2048);
    Bytes image =
        MultiTrackImage({{0x41, MsfFromBlock(16), 16, 40, 0, kDataOffset, ""},
                         {0x41, MsfFromBlock(190), 190, 210, 0, kDataOffset + uint32_t(a.size()), ""}});
    Append(&image, a);
    Append(&image, b);
    path = dir.File("t.vzi");
    WriteFileBytes(path, image);
  }
  FileOutcome Extract(JobHost* host) { return ExtractTracks(host, options).Start(path); }
  std::string OutputName(int track) {
    auto image = std::make_unique<DiscImage>();
    EXPECT_EQ(OpenImage(path.c_str(), image.get()), 1);
    std::string name = ExtractTracks(&host, options).TrackOutputName(image.get(), track, 1);
    CloseImage(image.get());
    return name;
  }
  static constexpr uint32_t kDataOffset = 10102;  // behind the header and directory of a MultiTrackImage
  TempDir dir;
  ConversionOptions options;  // a missing settings file's: 2336-byte raw blocks, progress shown
  ScriptedHost host;
  std::string path;
};

// The stop removes what the current track wrote; the user's file that it
// would have replaced stays as it was.
TEST_F(ExtractJob, ConfirmedStopDeletesOnlyTheCurrentTrack) {
  WriteFileBytes(dir.File("t_02.iso"), Bytes{1});
  StopAfterOverwriteQuestion stopping;
  EXPECT_NE(Extract(&stopping), FileOutcome::Done);
  EXPECT_EQ(ReadFileBytes(dir.File("t_01.iso")).size(), 40u * 2048);
  EXPECT_EQ(ReadFileBytes(dir.File("t_02.iso")), Bytes{1});
  EXPECT_FALSE(std::filesystem::exists(dir.File("t_02.iso.new")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3)
      << "t.vzi and the two tracks only";
}

TEST_F(ExtractJob, DeclinedOverwriteSkipsOnlyThatTrack) {
  WriteFileBytes(dir.File("t_01.iso"), Bytes{7});
  host.answers = {kIdCancel};
  Extract(&host);
  ASSERT_EQ(host.told.size(), 1u);
  EXPECT_EQ(host.told[0].text, dir.File("t_01.iso") + " already exist\n\nOverwrite?");
  EXPECT_EQ(ReadFileBytes(dir.File("t_01.iso")), Bytes{7}) << "left alone";
  EXPECT_EQ(ReadFileBytes(dir.File("t_02.iso")), NumberedBlocks(190, 20, 2048));
}

// A raw track declined: nothing is written, the file counts as skipped,
// and the host is told, so that a desktop session opens the settings
// window where the block size is set.
TEST_F(ExtractJob, DeclinedRawTrackIsSkipped) {
  Bytes image = MultiTrackImage({{0x41, MsfFromBlock(16), 16, 40, 3, kDataOffset, ""}});
  Append(&image, RawSectors(16, 24, 2));
  path = dir.File("r.vzi");
  WriteFileBytes(path, image);
  host.answers = {kIdCancel};
  EXPECT_EQ(Extract(&host), FileOutcome::Skipped);
  ASSERT_EQ(host.told.size(), 1u);
  EXPECT_NE(host.told[0].text.find("RAW (MODE2 XA)"), std::string::npos) << host.told[0].text;
  EXPECT_EQ(host.rawDeclines, 1);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().rfind("r_01", 0), std::string::npos)
        << "written: " << entry.path();
}

TEST_F(ExtractJob, OutputNames) {
  EXPECT_EQ(OutputName(0), dir.File("t_01.iso"));
  options.suffix2048 = ".ISO9660";
  EXPECT_EQ(OutputName(1), dir.File("t_02.iso9660")) << "suffixes lower-cased";
  options.trackFolderMode = 2;
  EXPECT_EQ(OutputName(0), "./t_01.iso9660");
}

}  // namespace
