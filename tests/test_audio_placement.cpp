// Where the audio tracks of a new image go: free names (song_2.wav, ...)
// for names taken by files, by other tracks or by the run's inputs, the
// bytes to place, and placing them: copies and wrapped MP3s under their
// names, all of them removed again when one fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio_placement.h"
#include "disc_image.h"
#include "image_builder.h"
#include "job.h"
#include "quiet_job.h"
#include "scripted_host.h"
#include "test_files.h"
#include "track_list.h"

namespace {

TEST(AudioPlacement, FreeFileName) {
  TempDir dir;
  WriteFileBytes(dir.File("song.wav"), Bytes{1});
  WriteFileBytes(dir.File("song_2.wav"), Bytes{1});
  WriteFileBytes(dir.File("noext"), Bytes{1});
  const std::string folder = dir.path() + "/";
  struct Case {
    const char* wanted;
    std::set<std::string> taken;
    const char* expected;
  } cases[] = {
      {"free.wav", {}, "free.wav"},
      {"song.wav", {}, "song_3.wav"},            // song.wav and song_2.wav exist
      {"free.wav", {"free.wav"}, "free_2.wav"},  // taken by another track
      {"free.wav", {"free.wav", "free_2.wav"}, "free_3.wav"},
      {"noext", {}, "noext_2"},
      {"a.b.wav", {"a.b.wav"}, "a.b_2.wav"},  // only the last extension moves
  };
  for (const Case& c : cases) EXPECT_EQ(FreeFileName(folder, c.wanted, c.taken), c.expected) << c.wanted;
}

class Placement : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.File("out"));
    std::filesystem::create_directories(dir.File("other"));
    image = NewDiscImage();
    image->path = dir.File("out/game.vzi");
  }
  void Add(const std::string& name, const Bytes& bytes) {
    WriteFileBytes(dir.File(name), bytes);
    ASSERT_EQ(AddTrackFile(image.get(), dir.File(name).c_str()), 1) << name;
  }
  std::string Placed(int k) { return image->audioFiles[k].placedName; }
  TempDir dir;
  std::unique_ptr<DiscImage> image;
};

// A WAV beside the image stays where it is and keeps its name; a WAV from
// elsewhere is copied and an MP3 wrapped, each under a name no file, track
// or input of the run has.
TEST_F(Placement, PlanGivesEveryPlacedTrackAFreeName) {
  Add("out/song.wav", PcmWav(2352 * 10));
  Add("other/song.wav", PcmWav(2352 * 20));
  Add("other/music.mp3", ReadFileBytes(TestDataPath("probes/stereo128.mp3")));
  WriteFileBytes(dir.File("out/music.wav"), Bytes{1});  // the user's file
  Add("other/input.wav", PcmWav(2352 * 5));
  PlanAudioPlacement(image.get(), {dir.File("out/input.wav")});
  ASSERT_EQ(image->audioCount, 4);
  EXPECT_EQ(Placed(0), "") << "beside the image already";
  EXPECT_EQ(Placed(1), "song_2.wav");
  EXPECT_EQ(Placed(2), "music_2.wav");
  EXPECT_EQ(Placed(3), "input_2.wav") << "an input of the run in the image's folder";
  EXPECT_EQ(PlacedAudioPath(image.get(), 1), dir.File("out/song_2.wav"));
  int64_t expected = int64_t(std::filesystem::file_size(dir.File("other/song.wav"))) +
                     int64_t(std::filesystem::file_size(dir.File("other/music.mp3"))) +
                     int64_t(std::filesystem::file_size(dir.File("other/input.wav")));
  EXPECT_EQ(AudioBytesToPlace(image.get()), expected);
}

TEST_F(Placement, PlacesCopiesAndWrappedMp3s) {
  Add("other/song.wav", PcmWav(2352 * 20));
  Add("other/music.mp3", ReadFileBytes(TestDataPath("probes/stereo128.mp3")));
  PlanAudioPlacement(image.get(), {});
  ScriptedHost host;
  QuietJob job(&host);
  std::vector<std::string> placed;
  ASSERT_TRUE(PlaceAudioFiles(job, image.get(), &placed)) << ::testing::PrintToString(host.Texts());
  EXPECT_EQ(placed, (std::vector<std::string>{dir.File("out/song.wav"), dir.File("out/music.wav")}));
  EXPECT_EQ(ReadFileBytes(dir.File("out/song.wav")), ReadFileBytes(dir.File("other/song.wav")));
  Bytes wrapped = ReadFileBytes(dir.File("out/music.wav"));
  ASSERT_GE(wrapped.size(), 12u);
  EXPECT_EQ(std::string(wrapped.begin(), wrapped.begin() + 4), "RIFF");
  EXPECT_TRUE(host.told.empty());
}

// A source that went away before its turn: the files placed before it are
// removed, nothing half-written is left, and the reason is told.
TEST_F(Placement, FailureRemovesWhatWasPlaced) {
  Add("other/a.wav", PcmWav(2352 * 20));
  Add("other/b.wav", PcmWav(2352 * 20));
  PlanAudioPlacement(image.get(), {});
  std::filesystem::remove(dir.File("other/b.wav"));
  ScriptedHost host;
  QuietJob job(&host);
  std::vector<std::string> placed;
  EXPECT_FALSE(PlaceAudioFiles(job, image.get(), &placed));
  EXPECT_TRUE(placed.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("out")));
  ASSERT_EQ(host.told.size(), 1u);
  EXPECT_EQ(host.told[0].text.rfind("Can't open " + dir.File("other/b.wav"), 0), 0u) << host.told[0].text;
}

}  // namespace
