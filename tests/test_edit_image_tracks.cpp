// Track editing of an existing image: end to end in terminal mode (the
// editor's OK on standard input), and in-process with edits made in the
// editor window while it runs.
#include <gtest/gtest.h>

#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <memory>

#include "cd_address.h"
#include "compressed_track.h"
#include "disc_image.h"
#include "image_builder.h"
#include "path_utils.h"
#include "message_box.h"
#include "program_runner.h"
#include "conversion_options.h"
#include "progress_window.h"
#include "settings_file.h"
#include "track_list_editor.h"

namespace {

// Every stored block of every stream, as the reader hands them out.
Bytes AllBlocks(const std::string& path) {
  auto im = std::make_unique<DiscImage>();
  // An image that does not open yields an empty result, so callers that compare two results also
  // check the image by other means.
  if (!OpenImage(path.c_str(), im.get())) return {};
  Bytes out;
  for (int k = 0; k < im->streamCount; k++) {
    // OpenImage leaves the first stream current, so NextStream is called only from the second on;
    // if it fails, the blocks gathered so far are returned.
    if (k > 0 && !NextStream(im.get())) break;
    StreamRecord* s = im->currentStream;
    BlockRun run{};
    run.blockSize = s->track->blockSize;
    for (int n = ReadFirstRun(im.get(), &run); n > 0; n = ReadNextRun(im.get(), &run)) {
      // Only the n blocks just read are taken, since the buffer may be longer than the run.
      out.insert(out.end(), run.buffer.begin(), run.buffer.begin() + size_t(n) * size_t(run.blockSize));
      if (s->blocksDone >= s->track->length) break;
    }
  }
  CloseImage(im.get());
  return out;
}

class EditRun : public ::testing::Test {
 protected:
  EditRun() : runner(VZI_PROGRAM) {}
  ProgramRunner runner;
};

TEST_F(EditRun, SingleTrackImagesBecomeMultiTrack) {
  Bytes data = TextBlocks(30);  // a 46-block track
  // The length counts 16 blocks ahead of the stored data: 16 + 30 = 46.
  Bytes plain = SingleTrackImage(0, 46 * 2048);
  Append(&plain, data);
  Bytes lz = SingleTrackImage(1, 46 * 2048);
  HighCompressEncoder unused;
  // The stream is told the offset at which it will start, the current end of the header, because
  // its chunk table holds absolute file positions.
  Append(&lz, CompressedStream(data, 2048, 1, uint32_t(lz.size()), &unused));
  WriteFileBytes(runner.File("plain.vzi"), plain);
  WriteFileBytes(runner.File("lz.vzi"), lz);
  Bytes before = AllBlocks(runner.File("plain.vzi"));
  // Both files must read alike before the run, so that one saved copy can serve as the expected
  // result for both afterwards.
  ASSERT_EQ(before, AllBlocks(runner.File("lz.vzi")));

  RunResult r = runner.Run("-e plain.vzi lz.vzi", "ok\nok\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The edited file is a 10102-byte header and the 30 stored blocks: 10102 + 61440 = 71542 bytes.
  // The 16 leading blocks take no room.
  EXPECT_EQ(int64_t(std::filesystem::file_size(runner.File("plain.vzi"))), 10102 + (46 - 16) * 2048);
  EXPECT_EQ(AllBlocks(runner.File("plain.vzi")), before);
  EXPECT_EQ(AllBlocks(runner.File("lz.vzi")), before) << "the relocated chunk table still finds every chunk";
  auto im = std::make_unique<DiscImage>();
  ASSERT_EQ(OpenImage(runner.File("lz.vzi").c_str(), im.get()), 1);
  EXPECT_EQ(im->streams[0].dataOffset, 10102);
  EXPECT_EQ(im->streams[0].method, 1);
  ChunkTable table;
  int n = ReadChunkTable(im.get(), &table);
  EXPECT_EQ(n, 3);
  // The first chunk follows the table of n four-byte entries: 10102 + 12 = 10114. A table copied
  // without shifting its entries would still point to the old place.
  EXPECT_EQ(table.values[0], uint32_t(10102 + 4 * n));
  CloseImage(im.get());
  EXPECT_FALSE(std::filesystem::exists(runner.File("lz.vzi.new")));
}

TEST_F(EditRun, CancelledEditorChangesNothing) {
  Bytes plain = SingleTrackImage(0, 40 * 2048);
  Append(&plain, TextBlocks(24));
  WriteFileBytes(runner.File("p.vzi"), plain);
  RunResult r = runner.Run("-e p.vzi", "cancel\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFileBytes(runner.File("p.vzi")), plain);
}

TEST_F(EditRun, DiskFullDuringTheCopyLeavesTheImage) {
  // The 100 stored blocks alone are 204800 bytes, well past the 65536 the run may write, so the
  // copy fails midway. The test writes this file itself, outside that limit.
  Bytes plain = SingleTrackImage(0, 116 * 2048);
  Append(&plain, TextBlocks(100));
  WriteFileBytes(runner.File("p.vzi"), plain);
  // Files may grow to 64 KiB only; the write past it fails instead of killing the program.
  RunResult r = runner.Run("-e p.vzi", "ok\n", "trap '' XFSZ; ulimit -f 64");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Failed in writing to " + runner.File("p.vzi.new")), std::string::npos) << r.err;
  // The copy goes to a separate .new file, so a failure leaves the original byte for byte and only
  // the partial copy has to be removed.
  EXPECT_EQ(ReadFileBytes(runner.File("p.vzi")), plain);
  EXPECT_FALSE(std::filesystem::exists(runner.File("p.vzi.new")));
}

// ---- in-process

void WriteWav(const std::string& path, uint32_t sectors) {
  WriteFileBytes(path, PcmWav(sectors * 2352));
}

class EditDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir.File("disc"));
    std::filesystem::create_directory(dir.File("music"));
    settings = std::make_unique<SettingsFile>(dir.File("VZIUtil.ini"));
    editor = std::make_unique<TrackListEditor>(settings.get());
    form.TrackEditor = editor.get();
    form.Options = ReadConversionOptions(settings.get());
  }
  void TearDown() override {
    // The handler is shared by the whole process, so a plain OK answer is put back for whichever
    // test runs next.
    SetMessageHandler([](const MessageRequest&) { return kIdOk; });
  }
  // Runs the editor's part while it is shown.
  void WhileEditing(std::function<void(TrackListEditor&)> edit) {
    // The zero timer fires only once an event loop runs, which is inside EditImageTracks, so this
    // must be called before it. The edit is captured by value because the timer outlives this
    // call; executeClick then confirms the editor, letting EditImageTracks go on.
    QTimer::singleShot(0, [this, edit] {
      edit(*editor);
      editor->executeClick();
    });
  }
  // Members are destroyed in reverse order: the form goes before the editor it points to, and the
  // folder goes last.
  TempDir dir;
  std::unique_ptr<SettingsFile> settings;
  std::unique_ptr<TrackListEditor> editor;
  ProgressWindow form;
};

TEST_F(EditDriver, InPlaceAudioChanges) {
  std::string image = dir.File("disc/cd.vzi");
  // The WAV lengths match the track records below: 490 - 190 = 300 sectors and 691 - 491 = 200.
  WriteWav(dir.File("disc/cd_02.wav"), 300);
  WriteWav(dir.File("disc/cd_03.wav"), 200);
  Bytes bytes = MultiTrackImage({{0x41, MsfFromBlock(16), 16, 40, 0, 10102, ""},
                                 {0x01, MsfFromBlock(190), 190, 490, 2, 0, "cd_02.wav"},
                                 {0x01, MsfFromBlock(491), 491, 691, 2, 0, "cd_03.wav"}});
  Append(&bytes, NumberedBlocks(16, 24, 2048));
  WriteFileBytes(image, bytes);
  std::filesystem::copy_file(TestDataPath("probes/stereo128.mp3"), dir.File("music/song.mp3"));
  WhileEditing([this](TrackListEditor& e) {
    // Rows count from 0, so this removes cd_02.wav; the dropped song then lands after cd_03.wav,
    // and the count stays at three.
    e.track_view->topLevelItem(1)->setSelected(true);
    e.delClick();
    e.DropDst1FileDrop({dir.File("music/song.mp3")});
  });
  form.EditImageTracks(image);
  // Audio tracks are only named in the header, so exchanging them moves no stored data and the
  // size cannot change.
  EXPECT_EQ(std::filesystem::file_size(image), bytes.size()) << "rewritten in place";
  EXPECT_TRUE(std::filesystem::exists(dir.File("disc/song.wav")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("disc/cd_02.wav"))) << "a removed WAV stays on disk";
  auto im = std::make_unique<DiscImage>();
  ASSERT_EQ(OpenImage(image.c_str(), im.get()), 1);
  ASSERT_EQ(im->trackCount, 3);
  EXPECT_STREQ(FileNamePart(im->tracks[1].sourcePath.c_str()), "cd_03.wav");
  EXPECT_STREQ(FileNamePart(im->tracks[2].sourcePath.c_str()), "song.wav");
  CloseImage(im.get());
  // The reader hands out 16 zero blocks of 2048 bytes before the stored ones; the audio tracks add
  // nothing, as their samples lie in the WAV files.
  Bytes blocks(32768, 0);
  Append(&blocks, NumberedBlocks(16, 24, 2048));
  EXPECT_EQ(AllBlocks(image), blocks) << "the data stays where it was";
}

TEST_F(EditDriver, StopDuringTheCopy) {
  std::string image = dir.File("disc/p.vzi");
  Bytes plain = SingleTrackImage(0, 100 * 2048);
  Append(&plain, TextBlocks(84));
  WriteFileBytes(image, plain);
  form.CancelRequested = true;  // pressed: the first pause asks
  // No track is changed, yet confirming still starts a copy, because a single-track image is
  // rewritten in the multi-track layout.
  WhileEditing([](TrackListEditor&) {});
  form.EditImageTracks(image);
  EXPECT_EQ(ReadFileBytes(image), plain);
  EXPECT_FALSE(std::filesystem::exists(image + ".new"));
  EXPECT_FALSE(form.Converting);
}

}  // namespace
