// The jobs without any window: each one's main path, its questions and its
// stop, with a scripted host and options from a settings file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>

#include "cd_address.h"
#include "conversion_options.h"
#include "disc_image.h"
#include "disc_formats.h"
#include "dispatch.h"
#include "image_builder.h"
#include "job.h"
#include "path_utils.h"
#include "scripted_host.h"
#include "settings_file.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

class Jobs : public ::testing::Test {
 protected:
  Jobs() {
    // Two data streams of 40 and 20 blocks.
    Bytes a = NumberedBlocks(16, 24, 2048), b = NumberedBlocks(190, 20, 2048);
    Bytes image = MultiTrackImage({{0x41, MsfFromBlock(16), 16, 40, 0, 10102, ""},
                                   {0x41, MsfFromBlock(190), 190, 210, 0, 10102 + uint32_t(a.size()), ""}});
    Append(&image, a);
    Append(&image, b);
    WriteFileBytes(dir.File("t.vzi"), image);
  }
  FileOutcome Run(JobKind kind, const std::string& name, const std::string& settingsText = "",
                  bool force = false) {
    WriteFileBytes(dir.File("VZIUtil.ini"), Bytes(settingsText.begin(), settingsText.end()));
    SettingsFile file(dir.File("VZIUtil.ini"));
    ConversionOptions options = ReadConversionOptions(&file);
    options.force = force;
    return StartJob(kind, dir.File(name), options, &host);
  }
  TempDir dir;
  ScriptedHost host;
};

TEST_F(Jobs, ExtractMainPathQuestionAndStop) {
  ASSERT_EQ(Run(JobKind::ExtractTracks, "t.vzi"), FileOutcome::Done);
  Bytes first(32768, 0);
  Append(&first, NumberedBlocks(16, 24, 2048));
  EXPECT_EQ(ReadFileBytes(dir.File("t_01.iso")), first);
  EXPECT_EQ(ReadFileBytes(dir.File("t_02.iso")), NumberedBlocks(190, 20, 2048));
  EXPECT_EQ(host.position, host.maximum) << "the progress reaches its end";
  EXPECT_FALSE(host.shown) << "and is hidden again";

  // Both files exist: the first question declined keeps t_01.iso.
  WriteFileBytes(dir.File("t_01.iso"), Bytes{7});
  host.told.clear();
  host.answers = {kIdCancel, kIdOk};
  ASSERT_EQ(Run(JobKind::ExtractTracks, "t.vzi"), FileOutcome::Done);
  EXPECT_EQ(host.Texts(), (std::vector<std::string>{dir.File("t_01.iso") + " already exist\n\nOverwrite?",
                                                    dir.File("t_02.iso") + " already exist\n\nOverwrite?"}));
  EXPECT_EQ(ReadFileBytes(dir.File("t_01.iso")), Bytes{7});

  // A stop confirmed at the first poll: the file fails, the output it began is gone.
  fs::remove(dir.File("t_02.iso"));
  host.answers = {kIdCancel};
  host.stopAtPoll = 0;
  EXPECT_EQ(Run(JobKind::ExtractTracks, "t.vzi"), FileOutcome::Failed);
  EXPECT_FALSE(fs::exists(dir.File("t_02.iso")));
  EXPECT_EQ(ReadFileBytes(dir.File("t_01.iso")), Bytes{7});
}

// Another run makes the output while this one writes it: the other's file
// stays, this run's goes, and the message says so.
TEST_F(Jobs, TheLoserOfTwoRunsSaysWhatHappened) {
  struct RacingHost : ScriptedHost {
    std::string appears;  // made at the first poll, as by a faster run
    bool StopConfirmed() override {
      if (!fs::exists(appears)) WriteFileBytes(appears, Bytes{9});
      return false;
    }
  };
  RacingHost racing;
  racing.appears = dir.File("t_01.iso");
  WriteFileBytes(dir.File("VZIUtil.ini"), Bytes{});
  SettingsFile file(dir.File("VZIUtil.ini"));
  ConversionOptions options = ReadConversionOptions(&file);
  options.verbose = false;
  EXPECT_EQ(StartJob(JobKind::ExtractTracks, dir.File("t.vzi"), options, &racing), FileOutcome::Failed);
  EXPECT_EQ(racing.Texts(),
            (std::vector<std::string>{dir.File("t_01.iso") +
                                      " was created by another program while this run wrote it\n\n"
                                      "that file was kept, and this run's output removed"}));
  EXPECT_EQ(ReadFileBytes(dir.File("t_01.iso")), Bytes{9});
  EXPECT_FALSE(fs::exists(dir.File("t_01.iso.new")));
}

// A damaged track table is refused by every job before it writes, with the
// lines -v reports for it.
TEST_F(Jobs, DamagedTrackTablesAreRefusedAsVerificationSaysThem) {
  Bytes a = NumberedBlocks(16, 24, 2048);
  struct Case {
    const char* name;
    SlotSpec second;  // after a data track of blocks 0..40
    const char* line;
  } cases[] = {
      {"starts inside the track before",
       {0x01, MsfFromBlock(30), 30, 330, 2, 0, "s.wav"},
       "track 01 overlaps track 02"},
      {"a negative length",
       {0x01, MsfFromBlock(100), 100, 50, 2, 0, "s.wav"},
       "track 02: its place, length or gap in the track table is impossible"},
      {"a million sectors",
       {0x01, MsfFromBlock(40), 40, 1000040, 2, 0, "s.wav"},
       "track 02: its place, length or gap in the track table is impossible"},
      {"an audio track of no sector",
       {0x01, MsfFromBlock(190), 190, 190, 2, 0, "s.wav"},
       "track 02 is empty: s.wav holds no sector of it"},
  };
  WriteFileBytes(dir.File("s.wav"), PcmWav(300 * 2352));
  for (const Case& c : cases) {
    Bytes image = MultiTrackImage({{0x41, MsfFromBlock(16), 16, 40, 0, 10102, ""}, c.second});
    Append(&image, a);
    WriteFileBytes(dir.File("d.vzi"), image);
    const std::string line = dir.File("d.vzi") + ": " + c.line;
    for (JobKind kind : {JobKind::ExtractTracks, JobKind::ExportCueBin, JobKind::ExportChd}) {
      host.told.clear();
      EXPECT_EQ(Run(kind, "d.vzi"), FileOutcome::Failed) << c.name;
      ASSERT_EQ(host.told.size(), 1u) << c.name;
      EXPECT_EQ(host.told[0].text.rfind(line + "\n", 0), 0u) << c.name << ": " << host.told[0].text;
    }
    EXPECT_FALSE(fs::exists(dir.File("d_01.iso"))) << c.name;
    EXPECT_FALSE(fs::exists(dir.File("d.cue"))) << c.name;
    EXPECT_FALSE(fs::exists(dir.File("d.chd"))) << c.name;
    host.reportLines.clear();
    EXPECT_EQ(Run(JobKind::VerifyImage, "d.vzi"), FileOutcome::Failed) << c.name;
    EXPECT_NE(std::find(host.reportLines.begin(), host.reportLines.end(), line), host.reportLines.end())
        << c.name;
  }
}

// A verification stopped says so under its table, with no closing line of
// figures; in JSON the object's status says it.
TEST_F(Jobs, VerificationStopped) {
  host.stopAtPoll = 0;
  EXPECT_EQ(Run(JobKind::VerifyImage, "t.vzi"), FileOutcome::Failed);
  ASSERT_GE(host.reportLines.size(), 3u);
  EXPECT_EQ(host.reportLines[0], dir.File("t.vzi"));
  EXPECT_EQ(host.reportLines.back(), dir.File("t.vzi") + ": stopped");
  EXPECT_EQ(host.reportLines.size(), 3u) << "the head, the table's head and the stop: no track was finished";
  host.reportLines.clear();
  host.polls = 0;
  ConversionOptions json;
  json.verbose = false;
  json.json = true;
  EXPECT_EQ(StartJob(JobKind::VerifyImage, dir.File("t.vzi"), json, &host), FileOutcome::Failed);
  ASSERT_EQ(host.reportLines.size(), 1u);
  EXPECT_NE(host.reportLines[0].find("\"status\":\"stopped\""), std::string::npos) << host.reportLines[0];
}

TEST_F(Jobs, PackReviewedOrNot) {
  fs::copy_file(TestDataPath("probes/plain.iso"), dir.File("game.iso"));
  WriteFileBytes(dir.File("game_02.wav"), PcmWav(100 * 2352));
  int seenMode = -1, seenTracks = 0;
  host.review = [&](DiscImage* image, int editMode) {
    seenMode = editMode, seenTracks = image->trackCount;
    return false;
  };
  EXPECT_EQ(Run(JobKind::PackTrackFiles, "game.iso"), FileOutcome::RunEnded) << "the review cancelled";
  EXPECT_EQ(seenMode, 0) << "packing may name another output";
  EXPECT_EQ(seenTracks, 2);
  EXPECT_FALSE(fs::exists(dir.File("game.vzi")));

  host.review = [](DiscImage*, int) { return true; };
  ASSERT_EQ(Run(JobKind::PackTrackFiles, "game.iso"), FileOutcome::Done);
  auto im = std::make_unique<DiscImage>();
  ASSERT_EQ(OpenImage(dir.File("game.vzi").c_str(), im.get()), 1);
  EXPECT_EQ(im->trackCount, 2);
  CloseImage(im.get());

  // Without review, a stop while copying ends the run and leaves nothing.
  fs::remove(dir.File("game.vzi"));
  host.stopAtPoll = 0;
  EXPECT_EQ(Run(JobKind::PackTrackFiles, "game.iso", "[ISO2VZI_MODE]\nMANUAL_SETUP=0\n"),
            FileOutcome::RunEnded);
  EXPECT_EQ(host.reviews, 2) << "not asked again without MANUAL_SETUP";
  EXPECT_FALSE(fs::exists(dir.File("game.vzi")));
  for (auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().string().find(".new"), std::string::npos) << e.path();
}

// With a sub folder per source, the job makes it when it writes the image.
TEST_F(Jobs, PackIntoASubFolder) {
  fs::copy_file(TestDataPath("probes/plain.iso"), dir.File("disc_01.iso"));
  ASSERT_EQ(Run(JobKind::PackTrackFiles, "disc_01.iso",
                "[ISO2VZI_MODE]\nMANUAL_SETUP=0\n[ISO2VZI_FOLDER]\nSUB_FOLDER=1\n"),
            FileOutcome::Done);
  EXPECT_TRUE(fs::exists(dir.File("disc/disc.vzi")));
}

TEST_F(Jobs, WrapAsksBeforeReplacing) {
  fs::copy_file(TestDataPath("probes/stereo128.mp3"), dir.File("song.mp3"));
  WriteFileBytes(dir.File("song.wav"), Bytes{1, 2});
  host.answers = {kIdCancel};
  EXPECT_EQ(Run(JobKind::WrapMp3, "song.mp3"), FileOutcome::Skipped);
  EXPECT_EQ(host.Texts().back(),
            dir.File("song.wav") + " was not overwritten\nthe conversion that writes it was skipped");
  EXPECT_EQ(ReadFileBytes(dir.File("song.wav")), (Bytes{1, 2}));
  host.answers = {kIdOk};
  EXPECT_EQ(Run(JobKind::WrapMp3, "song.mp3"), FileOutcome::Done);
  EXPECT_EQ(fs::file_size(dir.File("song.wav")), fs::file_size(dir.File("song.mp3")) + 58);
}

TEST_F(Jobs, EditReviewedInEditMode) {
  int mode = -1;
  host.review = [&](DiscImage*, int editMode) {
    mode = editMode;
    return false;
  };
  Bytes before = ReadFileBytes(dir.File("t.vzi"));
  EXPECT_EQ(Run(JobKind::EditTracks, "t.vzi"), FileOutcome::RunEnded);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(ReadFileBytes(dir.File("t.vzi")), before);
}

TEST_F(Jobs, DiscImageMainPathAndStop) {
  Bytes audio(30 * 2352, 5);
  WriteFileBytes(dir.File("cd.bin"), audio);
  std::string sheet = "FILE \"cd.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n";
  WriteFileBytes(dir.File("cd.cue"), Bytes(sheet.begin(), sheet.end()));
  ASSERT_EQ(Run(JobKind::PackDiscImage, "cd.cue"), FileOutcome::Done);
  Bytes wav = ReadFileBytes(dir.File("cd_01.wav"));
  ASSERT_EQ(wav.size(), 44 + audio.size());
  EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), audio);
  EXPECT_TRUE(fs::exists(dir.File("cd.vzi")));

  // Asked before the image is replaced; a stop then removes what the run made.
  fs::remove(dir.File("cd_01.wav"));
  host.answers = {kIdOk, kIdOk};
  host.stopAtPoll = 0;
  Bytes image = ReadFileBytes(dir.File("cd.vzi"));
  EXPECT_EQ(Run(JobKind::PackDiscImage, "cd.cue"), FileOutcome::RunEnded);
  EXPECT_EQ(host.told.at(0).text, dir.File("cd.vzi") + " already exist\n\nOverwrite?");
  EXPECT_EQ(ReadFileBytes(dir.File("cd.vzi")), image) << "the old image stays";
  EXPECT_FALSE(fs::exists(dir.File("cd_01.wav")));
}

// Every disc format the packer reads is offered by the shells' completion
// and named in the manual page.
TEST(DiscFormats, OfferedByCompletionAndManual) {
  const std::string root = std::string(VZI_TEST_DATA) + "/../../app/share/";
  for (const char* file : {"completion/vziutil.bash", "completion/_vziutil", "vziutil.1.scd"}) {
    Bytes bytes = ReadFileBytes(root + file);
    std::string text(bytes.begin(), bytes.end());
    for (int k = 0; k < kDiscFormatCount; k++) {
      std::string name = kDiscFormats[k].suffix + 1;
      EXPECT_TRUE(std::regex_search(text, std::regex("[(|]" + name + "[|)]|\\*\\." + name + "\\*")))
          << file << " lacks " << name;
    }
  }
}

// A sheet whose second data track's BIN file is empty: refused before
// anything is written, with the track named (it once ended the run with
// nothing said).
TEST_F(Jobs, DiscImageWithAnEmptyDataTrackIsRefused) {
  WriteFileBytes(dir.File("a.bin"), Bytes(300 * 2352, 0));
  WriteFileBytes(dir.File("b.bin"), Bytes());
  std::string sheet =
      "FILE \"a.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"
      "FILE \"b.bin\" BINARY\r\n  TRACK 02 MODE1/2352\r\n    INDEX 01 00:00:00\r\n";
  WriteFileBytes(dir.File("g.cue"), Bytes(sheet.begin(), sheet.end()));
  EXPECT_EQ(Run(JobKind::PackDiscImage, "g.cue"), FileOutcome::RunEnded);
  ASSERT_EQ(host.told.size(), 1u);
  EXPECT_EQ(host.told[0].text, dir.File("g.cue") + " - track 02 is empty\nits file holds no sectors");
  EXPECT_EQ(host.told[0].title, "ERROR");
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"VZIUtil.ini", "a.bin", "b.bin", "g.cue", "t.vzi"}))
      << "nothing written";
}

TEST_F(Jobs, CueBinMainPathQuestionAndStop) {
  ASSERT_EQ(Run(JobKind::ExportCueBin, "t.vzi"), FileOutcome::Done);
  EXPECT_EQ(fs::file_size(dir.File("t (Track 2).bin")), size_t(150 + 20) * 2352)
      << "the gap opens the second file";
  EXPECT_TRUE(fs::exists(dir.File("t.cue")));

  // Run again, the set read back equal to the image is kept as it is.
  EXPECT_EQ(Run(JobKind::ExportCueBin, "t.vzi"), FileOutcome::Skipped);
  EXPECT_EQ(host.Texts().at(0), dir.File("t.cue") + " is already complete (--force writes it again)");

  // With --force replacing it is asked; declining to replace the first BIN
  // writes nothing further.
  host.told.clear();
  host.answers = {kIdCancel};
  Bytes sheet = ReadFileBytes(dir.File("t.cue"));
  EXPECT_EQ(Run(JobKind::ExportCueBin, "t.vzi", "", true), FileOutcome::Skipped);
  EXPECT_EQ(host.Texts().at(0), dir.File("t (Track 1).bin") + " already exist\n\nOverwrite?");
  EXPECT_EQ(host.Texts().at(1),
            dir.File("t (Track 1).bin") + " was not overwritten\nthe conversion that writes it was skipped");

  // A stop at the first poll removes the files the run wrote; the old sheet stays.
  for (const char* f : {"t (Track 1).bin", "t (Track 2).bin"}) fs::remove(dir.File(f));
  host.stopAtPoll = 0;
  EXPECT_EQ(Run(JobKind::ExportCueBin, "t.vzi"), FileOutcome::Failed);
  EXPECT_FALSE(fs::exists(dir.File("t (Track 1).bin")));
  EXPECT_EQ(ReadFileBytes(dir.File("t.cue")), sheet);
}

TEST_F(Jobs, ChdMainPathAndStop) {
  ASSERT_EQ(Run(JobKind::ExportChd, "t.vzi"), FileOutcome::Done);
  EXPECT_GT(fs::file_size(dir.File("t.chd")), 124u);
  EXPECT_EQ(host.position, host.maximum) << "the progress reaches its end";

  // Run again, a CHD that states the image's SHA-1 is kept; one of other
  // sectors is not, and replacing it is asked.
  const auto written = fs::last_write_time(dir.File("t.chd"));
  EXPECT_EQ(Run(JobKind::ExportChd, "t.vzi"), FileOutcome::Skipped);
  EXPECT_EQ(host.Texts().back(), dir.File("t.chd") + " is already complete (--force writes it again)");
  EXPECT_EQ(fs::last_write_time(dir.File("t.chd")), written);
  Bytes chd = ReadFileBytes(dir.File("t.chd"));
  chd[64] ^= 1;  // the data's SHA-1, so the whole file's: a file of other sectors
  chd[84] ^= 1;
  WriteFileBytes(dir.File("t.chd"), chd);
  host.answers = {kIdCancel};
  EXPECT_EQ(Run(JobKind::ExportChd, "t.vzi"), FileOutcome::Skipped);
  const std::vector<std::string> told = host.Texts();
  EXPECT_NE(std::find(told.begin(), told.end(), dir.File("t.chd") + " already exist\n\nOverwrite?"),
            told.end());

  // A stop at the first poll: nothing under the name, no temporary file.
  fs::remove(dir.File("t.chd"));
  host.stopAtPoll = 0;
  EXPECT_EQ(Run(JobKind::ExportChd, "t.vzi"), FileOutcome::Failed);
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().string().find("t.chd"), std::string::npos) << entry.path();
}

TEST_F(Jobs, VerifyReportsThroughTheHostAndStops) {
  ASSERT_EQ(Run(JobKind::VerifyImage, "t.vzi"), FileOutcome::Done);
  ASSERT_EQ(host.reportLines.size(), 5u);
  EXPECT_EQ(host.reportLines[0], dir.File("t.vzi"));
  EXPECT_EQ(host.reportLines[2].substr(0, 30), "  01     MODE1/2352         40");
  EXPECT_EQ(host.reportLines[3].substr(0, 30), "  02     MODE1/2352        170") << "the gap included";
  EXPECT_EQ(host.reportLines[4], dir.File("t.vzi") + ": 2 tracks checked, faults found: 0");
  EXPECT_TRUE(host.told.empty()) << "a verification asks nothing";

  host.japanese = true;
  host.reportLines.clear();
  ASSERT_EQ(Run(JobKind::VerifyImage, "t.vzi"), FileOutcome::Done);
  EXPECT_EQ(host.reportLines.back(), dir.File("t.vzi") + ": 2 トラックを検査、問題 0 件");

  host.stopAtPoll = 0;
  EXPECT_EQ(Run(JobKind::VerifyImage, "t.vzi"), FileOutcome::Failed);
}

// The settings file is read as the settings window reads it: values it
// cannot use are corrected in the file.
TEST(ConversionOptions, ReadFromTheSettingsFile) {
  TempDir dir;
  std::string text =
      "[VZI2ISO_XA]\nOUTPUT_BLOCK=4096\n[VZI2ISO_FOLDER]\nMODE=7\n[ISO2VZI_FOLDER]\nMODE=0\nNAME=''\n"
      "[VZI2ISO_MISC]\nVERBOSE=0\nWARN_XA=0\n";
  WriteFileBytes(dir.File("s.ini"), Bytes(text.begin(), text.end()));
  SettingsFile file(dir.File("s.ini"));
  ConversionOptions o = ReadConversionOptions(&file);
  EXPECT_EQ(o.rawBlockSize, 2336);
  EXPECT_FALSE(o.verbose);
  EXPECT_FALSE(o.rawWarning);
  EXPECT_TRUE(o.reviewTracks) << "a missing key is its default";
  EXPECT_TRUE(o.mp3Tracks);
  EXPECT_FALSE(o.inPlace);
  EXPECT_FALSE(o.singleBin);
  EXPECT_EQ(file.ReadInteger("VZI2ISO_XA", "OUTPUT_BLOCK", 0), 2336);
  EXPECT_EQ(file.ReadInteger("VZI2ISO_FOLDER", "MODE", 0), 1);
  EXPECT_EQ(o.TrackOutputFolder("/a/b/x.vzi"), "/a/b");
  EXPECT_EQ(o.ImageOutputFolder("/a/b/x.iso"), "/a/b") << "an empty named folder is the source's";
  EXPECT_EQ(o.SuffixFor(2048), ".ISO");
}

// Every option goes to its key and comes back the same; a file written by
// the window reads back as it was written, byte for byte.
TEST(ConversionOptions, RoundTripThroughTheSettingsFile) {
  TempDir dir;
  ConversionOptions d;
  ConversionOptions o;
  o.trackFolderMode = 0;
  o.trackFolderName = "/out/tracks";
  o.rawBlockSize = 2352;
  o.suffix2048 = ".IMG", o.suffix2336 = ".BIN", o.suffix2352 = ".RAW";
  o.rawWarning = !d.rawWarning;
  o.verbose = !d.verbose;
  o.singleBin = !d.singleBin;
  o.imageFolderMode = 2;
  o.imageSubFolder = !d.imageSubFolder;
  o.reviewTracks = !d.reviewTracks;
  o.inPlace = !d.inPlace;
  o.compression.method = 2;
  o.compression.level = 9;
  o.mp3Tracks = !d.mp3Tracks;
  for (const ConversionOptions& written : {d, o}) {
    std::filesystem::remove(dir.File("s.ini"));
    SettingsFile file(dir.File("s.ini"));
    WriteConversionOptions(&file, written);
    const Bytes stored = ReadFileBytes(dir.File("s.ini"));
    ConversionOptions read = ReadConversionOptions(&file);
    EXPECT_EQ(read.trackFolderMode, written.trackFolderMode);
    EXPECT_EQ(read.trackFolderName, written.trackFolderName);
    EXPECT_EQ(read.rawBlockSize, written.rawBlockSize);
    EXPECT_EQ(read.suffix2048 + read.suffix2336 + read.suffix2352,
              written.suffix2048 + written.suffix2336 + written.suffix2352);
    EXPECT_EQ(read.rawWarning, written.rawWarning);
    EXPECT_EQ(read.verbose, written.verbose);
    EXPECT_EQ(read.singleBin, written.singleBin);
    EXPECT_EQ(read.imageFolderMode, written.imageFolderMode);
    EXPECT_EQ(read.imageSubFolder, written.imageSubFolder);
    EXPECT_EQ(read.reviewTracks, written.reviewTracks);
    EXPECT_EQ(read.inPlace, written.inPlace);
    EXPECT_EQ(read.compression.method, written.compression.method);
    EXPECT_EQ(read.compression.level, written.compression.level);
    EXPECT_EQ(read.mp3Tracks, written.mp3Tracks);
    EXPECT_EQ(ReadFileBytes(dir.File("s.ini")), stored) << "reading corrects nothing in what was written";
    WriteConversionOptions(&file, read);
    EXPECT_EQ(ReadFileBytes(dir.File("s.ini")), stored) << "written again, the same file";
  }
  // The stored values are the file's own: 1/0 booleans, the block size as a number.
  SettingsFile file(dir.File("s.ini"));
  EXPECT_EQ(file.ReadInteger("VZI2ISO_XA", "OUTPUT_BLOCK", 0), 2352);
  EXPECT_EQ(file.ReadInteger("VZI2ISO_MISC", "WARN_XA", -1), 0);
  EXPECT_EQ(file.ReadInteger("ISO2VZI_MODE", "MANUAL_SETUP", -1), 0);
  EXPECT_EQ(file.ReadString("ISO2VZI_FOLDER", "NAME", "unset"), "unset") << "NAME only for the named folder";
}

}  // namespace
