// -c: an image written as a CUE sheet with BIN files, checked against the
// disc it came from, against our own CUE packer and against cdrdao.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>

#include "cd_address.h"
#include "edc_ecc.h"
#include "image_builder.h"
#include "program_runner.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

class CueBinExport : public ::testing::Test {
 protected:
  CueBinExport() : runner(VZI_PROGRAM) { runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\n"); }
  std::string File(const std::string& name) { return runner.File(name); }
  void Put(const std::string& name, const Bytes& bytes) { runner.Put(name, bytes); }
  std::string Text(const std::string& name) {
    Bytes b = ReadFileBytes(File(name));
    return std::string(b.begin(), b.end());
  }
  ProgramRunner runner;
};

// A real mode-1 disc (raw sectors with their EDC/ECC) comes back byte for byte.
TEST_F(CueBinExport, RealDiscComesBackUnchanged) {
  Put("in/isofs-m1.bin", ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin")));
  Put("in/isofs-m1.cue", ReadFileBytes(TestDataPath("libcdio/isofs-m1.cue")));
  ASSERT_EQ(runner.Run("in/isofs-m1.cue").status, 0);
  fs::create_directories(File("out"));
  fs::rename(File("in/isofs-m1.vzi"), File("out/isofs-m1.vzi"));
  RunResult r = runner.Run("-c out/isofs-m1.vzi");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Text("out/isofs-m1.cue"),
            "FILE \"isofs-m1.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n");
  EXPECT_EQ(ReadFileBytes(File("out/isofs-m1.bin")), ReadFileBytes(File("in/isofs-m1.bin")));
}

// An image packed from Shift-JIS names (as a Japanese system wrote them)
// stores its WAV's name in those bytes: every job finds the WAV under
// them, and under the name's UTF-8 form when it was renamed so.
TEST_F(CueBinExport, ShiftJisWavNamesAreFound) {
  const std::string game = "\x83\x51\x81\x5b\x83\x80";  // "ゲーム" in Shift-JIS
  Put("cd/" + game + ".iso", ReadFileBytes(TestDataPath("probes/plain.iso")));
  Put("cd/" + game + "_02.wav", PcmWav(75 * 2352));
  ASSERT_EQ(runner.Run("cd/" + game + ".iso").status, 0);
  for (const std::string form : {"Shift-JIS", "UTF-8"}) {
    RunResult r = runner.Run("-c cd/" + game + ".vzi", "ok\nok\nok\n");
    EXPECT_EQ(r.status, 0) << form << ": " << r.err;
    EXPECT_EQ(fs::file_size(File("cd/" + game + " (Track 2).bin")), size_t(150 + 75) * 2352) << form;
    r = runner.Run("-v cd/" + game + ".vzi");
    EXPECT_EQ(r.status, 0) << form << ": " << r.out << r.err;
    if (form == "Shift-JIS") fs::rename(File("cd/" + game + "_02.wav"), File("cd/\u30b2\u30fc\u30e0_02.wav"));
  }
}

// 2048-byte blocks get sync, header, EDC and ECC; the gap before an audio
// track opens its file as silence; our packer reads the sheet back.
TEST_F(CueBinExport, DataAndAudioWithTheirGap) {
  Bytes iso = ReadFileBytes(TestDataPath("probes/plain.iso"));
  Bytes wav = PcmWav(75 * 2352);
  for (size_t i = 44; i < wav.size(); i++) wav[i] = uint8_t(i * 7);
  Put("cd/game.iso", iso);
  Put("cd/game_02.wav", wav);
  ASSERT_EQ(runner.Run("cd/game.iso").status, 0);
  RunResult r = runner.Run("-c cd/game.vzi");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Text("cd/game.cue"),
            "FILE \"game (Track 1).bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"
            "FILE \"game (Track 2).bin\" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 00 00:00:00\r\n    INDEX 01 "
            "00:02:00\r\n");
  Bytes data = ReadFileBytes(File("cd/game (Track 1).bin"));
  ASSERT_EQ(data.size(), iso.size() / 2048 * 2352);
  for (size_t s = 0; s < data.size() / 2352; s++) {
    const uint8_t* sector = data.data() + s * 2352;
    ASSERT_EQ(Bytes(sector + 16, sector + 16 + 2048),
              Bytes(iso.begin() + long(s) * 2048, iso.begin() + long(s + 1) * 2048))
        << "sector " << s;
    EXPECT_EQ(sector[15], 1);
    EXPECT_EQ(sector[14], ToBcd(MsfFrame(MsfFromBlock(uint32_t(s))))) << "the frame of the sector's address";
    uint32_t edc = ComputeEdc(sector, 2064);
    EXPECT_EQ(sector[2064] | sector[2065] << 8 | sector[2066] << 16 | uint32_t(sector[2067]) << 24, edc) << s;
  }
  Bytes audio = ReadFileBytes(File("cd/game (Track 2).bin"));
  ASSERT_EQ(audio.size(), size_t(150 + 75) * 2352);
  EXPECT_EQ(Bytes(audio.begin(), audio.begin() + 150 * 2352), Bytes(150 * 2352, 0));
  EXPECT_EQ(Bytes(audio.begin() + 150 * 2352, audio.end()), Bytes(wav.begin() + 44, wav.end()));

  // Round trip: the sheet packed again gives an image whose track extracts to the ISO.
  fs::create_directories(File("back"));
  for (const char* f : {"game.cue", "game (Track 1).bin", "game (Track 2).bin"})
    fs::copy_file(File(std::string("cd/") + f), File(std::string("back/") + f));
  ASSERT_EQ(runner.Run("back/game.cue").status, 0);
  runner.WriteSettings(
      "[VZI2ISO_XA]\nOUTPUT_BLOCK=2048\n[VZI2ISO_MISC]\nWARN_XA=0\n");  // the raw track's user data
  r = runner.Run("back/game.vzi");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(File("back/game_01.iso")), iso);
  EXPECT_EQ(ReadFileBytes(File("back/game_02.wav")), wav);

  if (system("command -v cdrdao >/dev/null 2>&1") == 0) {  // an independent reader of the sheet
    std::string cmd = "cd '" + File("cd") + "' && cdrdao show-toc game.cue > toc.txt 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0) << Text("cd/toc.txt");
    EXPECT_NE(Text("cd/toc.txt").find("START  00:02:31(   181)"), std::string::npos) << Text("cd/toc.txt");
  }
}

// A gap between two data tracks: sectors of the track's mode with zero user
// data and their own addresses, before INDEX 01.
TEST_F(CueBinExport, GapBetweenDataTracks) {
  Bytes a = NumberedBlocks(16, 24, 2048), b = NumberedBlocks(190, 20, 2048);
  Bytes image = MultiTrackImage({{0x41, MsfFromBlock(16), 16, 40, 0, 10102, ""},
                                 {0x41, MsfFromBlock(190), 190, 210, 0, 10102 + uint32_t(a.size()), ""}});
  Append(&image, a);
  Append(&image, b);
  Put("t/two.vzi", image);
  RunResult r = runner.Run("-c t/two.vzi");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      Text("t/two.cue").find("TRACK 02 MODE1/2352\r\n    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\n"),
      std::string::npos)
      << Text("t/two.cue");
  Bytes second = ReadFileBytes(File("t/two (Track 2).bin"));
  ASSERT_EQ(second.size(), size_t(150 + 20) * 2352);
  for (size_t s = 0; s < 170; s += 169) {  // the first gap sector and the last data sector
    const uint8_t* sector = second.data() + s * 2352;
    uint32_t msf = MsfFromBlock(uint32_t(40 + s));
    EXPECT_EQ(Bytes(sector + 12, sector + 16),
              (Bytes{uint8_t(ToBcd(MsfMinute(msf))), uint8_t(ToBcd(MsfSecond(msf))),
                     uint8_t(ToBcd(MsfFrame(msf))), 1}))
        << "sector " << s;
    EXPECT_EQ(sector[2064] | sector[2065] << 8 | sector[2066] << 16 | uint32_t(sector[2067]) << 24,
              ComputeEdc(sector, 2064));
  }
  EXPECT_EQ(Bytes(second.begin() + 16, second.begin() + 16 + 2048), Bytes(2048, 0)) << "a gap holds no data";
  EXPECT_EQ(Bytes(second.begin() + 150 * 2352 + 16, second.begin() + 150 * 2352 + 16 + 2048),
            Bytes(b.begin(), b.begin() + 2048));
}

// With SINGLE_BIN the disc is one BIN with one FILE line; bchunk, which
// reads only this form, splits it back into the ISO and the audio, and
// cd-info finds both tracks at their addresses.
TEST_F(CueBinExport, OneBinForTheDisc) {
  Bytes iso = ReadFileBytes(TestDataPath("probes/plain.iso"));
  Bytes wav = PcmWav(75 * 2352);
  for (size_t i = 44; i < wav.size(); i++) wav[i] = uint8_t(i * 3);
  Put("one/game.iso", iso);
  Put("one/game_02.wav", wav);
  ASSERT_EQ(runner.Run("one/game.iso").status, 0);
  runner.WriteSettings("[VZI2CUE]\nSINGLE_BIN=1\n");
  RunResult r = runner.Run("-c one/game.vzi");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Text("one/game.cue"),
            "FILE \"game.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"
            "  TRACK 02 AUDIO\r\n    INDEX 00 00:00:31\r\n    INDEX 01 00:02:31\r\n");
  EXPECT_EQ(fs::file_size(File("one/game.bin")), size_t(31 + 150 + 75) * 2352);
  if (system("command -v bchunk >/dev/null 2>&1") == 0) {
    std::string cmd = "cd '" + File("one") + "' && bchunk -w game.bin game.cue out > bchunk.txt 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0) << Text("one/bchunk.txt");
    EXPECT_EQ(ReadFileBytes(File("one/out01.iso")), iso);
    Bytes split = ReadFileBytes(File("one/out02.wav"));
    ASSERT_GE(split.size(), size_t(44 + 75 * 2352));
    EXPECT_EQ(Bytes(split.end() - 75 * 2352, split.end()), Bytes(wav.begin() + 44, wav.end()));
  }
  if (system("command -v cd-info >/dev/null 2>&1") == 0) {  // libcdio's reader of the sheet
    std::string cmd = "cd '" + File("one") +
                      "' && cd-info --no-header --no-device-info --cue-file game.cue > info.txt 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0) << Text("one/info.txt");
    EXPECT_NE(Text("one/info.txt").find("1: 00:02:00  000000 data"), std::string::npos)
        << Text("one/info.txt");
    EXPECT_NE(Text("one/info.txt").find("2: 00:04:31  000181 audio"), std::string::npos)
        << Text("one/info.txt");
  }
}

// An MP3 held in a WAV container is decoded to CD audio of the track's length.
TEST_F(CueBinExport, Mp3TrackIsDecoded) {
  Put("m/game.iso", ReadFileBytes(TestDataPath("probes/plain.iso")));
  Put("m/song.mp3", ReadFileBytes(TestDataPath("probes/stereo128.mp3")));
  Put("m/mono.mp3", ReadFileBytes(TestDataPath("probes/mono128.mp3")));
  ASSERT_EQ(runner.Run("m/game.iso").status, 0);
  RunResult r = runner.Run("-c m/game.vzi");
  ASSERT_EQ(r.status, 0) << r.err;
  // mono.mp3 follows the data track (a gap of 150 sectors), song.mp3 follows it directly.
  for (auto [bin, gap] : {std::pair{"m/game (Track 2).bin", 150}, std::pair{"m/game (Track 3).bin", 0}}) {
    Bytes audio = ReadFileBytes(File(bin));
    ASSERT_EQ(audio.size() % 2352, 0u) << bin;
    ASSERT_GT(audio.size(), size_t(gap + 10) * 2352) << bin;
    size_t loud = 0;  // the tone of the fixtures, not silence
    for (size_t i = size_t(gap) * 2352; i + 1 < audio.size(); i += 2)
      loud += std::abs(int16_t(audio[i] | audio[i + 1] << 8)) > 1000;
    EXPECT_GT(loud, (audio.size() - size_t(gap) * 2352) / 8) << bin;
  }
}

// Free space is checked before the first byte (a small tmpfs, when the tests
// may mount one).
TEST_F(CueBinExport, NotEnoughSpaceWritesNothing) {
  Put("s/game.iso", ReadFileBytes(TestDataPath("probes/plain.iso")));
  Put("s/game_02.wav", PcmWav(300 * 2352));
  ASSERT_EQ(runner.Run("s/game.iso").status, 0);
  if (!MountSmallTmpfs(File("small"), "256k")) GTEST_SKIP() << "no tmpfs can be mounted here";
  runner.WriteSettings("[VZI2ISO_FOLDER]\nMODE=0\nNAME='" + File("small") + "'\n");
  RunResult r = runner.Run("-c s/game.vzi");
  bool empty = fs::is_empty(File("small"));
  EXPECT_TRUE(UnmountTmpfs(File("small")));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Not enough free space for " + File("small") + "/game.cue"), std::string::npos)
      << r.err;
  EXPECT_TRUE(empty) << "nothing written";
}

// A WAV that is not CD audio, or not there, is refused with its track
// named, and nothing of the run is left behind.
TEST_F(CueBinExport, AudioThatIsNotPcmIsRefused) {
  Put("cd/game.iso", ReadFileBytes(TestDataPath("probes/plain.iso")));
  Put("cd/game_02.wav", PcmWav(75 * 2352));
  ASSERT_EQ(runner.Run("cd/game.iso").status, 0);
  fs::copy_file(TestDataPath("probes/float.wav"), File("cd/game_02.wav"),
                fs::copy_options::overwrite_existing);
  RunResult r = runner.Run("-c cd/game.vzi next.vzi");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(File("cd/game.vzi") + " track 02: the WAV file " + File("cd/game_02.wav") +
                       " is neither 44.1 kHz 16-bit stereo PCM nor a readable MP3"),
            std::string::npos)
      << r.err;
  for (auto& e : fs::directory_iterator(File("cd")))
    EXPECT_EQ(e.path().extension() == ".bin" || e.path().extension() == ".cue", false) << e.path();
  EXPECT_NE(r.err.find("next.vzi"), std::string::npos) << "the run goes on with the next file";

  fs::remove(File("cd/game_02.wav"));
  r = runner.Run("-c cd/game.vzi");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(File("cd/game.vzi") + " track 02: the WAV file " + File("cd/game_02.wav") +
                       " cannot be found"),
            std::string::npos)
      << r.err;
  for (auto& e : fs::directory_iterator(File("cd")))
    EXPECT_EQ(e.path().extension() == ".bin" || e.path().extension() == ".cue", false) << e.path();
}

// A name a sheet's quoted FILE name cannot hold (a quote, a line break) is
// refused before anything is written, naming the character.
TEST_F(CueBinExport, NamesNoSheetCanHoldAreRefused) {
  Put("q/game.iso", ReadFileBytes(TestDataPath("probes/plain.iso")));
  ASSERT_EQ(runner.Run("q/game.iso").status, 0);
  fs::rename(File("q/game.vzi"), File("q/a\"b.vzi"));
  fs::copy_file(File("q/a\"b.vzi"), File("q/a\nc.vzi"));
  fs::remove(File("q/game.iso"));
  RunResult r = runner.Run("-c q/a?b.vzi q/a?c.vzi");  // the shell expands each to its one file
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.err.find(File("q/a\"b.vzi") + " can't be written as a CUE sheet\n\nits name holds the character \","),
      std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("its name holds the character \\x0a,"), std::string::npos) << r.err;
  EXPECT_EQ(std::distance(fs::directory_iterator(File("q")), fs::directory_iterator()), 2)
      << "nothing written";
}

// The BIN files and the sheet are one output: a run that fails after the
// user agreed to replace an earlier set leaves that set as it was.
TEST_F(CueBinExport, AFailedRunLeavesTheEarlierSet) {
  Put("s/game.iso", ReadFileBytes(TestDataPath("probes/plain.iso")));
  Put("s/game_02.wav", PcmWav(75 * 2352));
  Put("s/game_03.wav", PcmWav(90 * 2352));
  ASSERT_EQ(runner.Run("s/game.iso").status, 0);
  ASSERT_EQ(runner.Run("-c s/game.vzi").status, 0);
  std::map<std::string, Bytes> before;
  for (auto& e : fs::directory_iterator(File("s"))) before[e.path().filename()] = ReadFileBytes(e.path());
  fs::remove(File("s/game_03.wav"));
  before.erase("game_03.wav");
  RunResult r = runner.Run("-c s/game.vzi", "ok\nok\nok\nok\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the WAV file " + File("s/game_03.wav") + " cannot be found"), std::string::npos)
      << r.err;
  std::map<std::string, Bytes> after;
  for (auto& e : fs::directory_iterator(File("s"))) after[e.path().filename()] = ReadFileBytes(e.path());
  EXPECT_EQ(after, before) << "the earlier BINs and sheet as they were, no temporary file left";

  // A name the set cannot take (a folder planted under a BIN's name, every
  // question answered ok): found before the first rename.
  Put("s/game_03.wav", PcmWav(90 * 2352));
  fs::remove(File("s/game (Track 3).bin"));
  fs::create_directories(File("s/game (Track 3).bin/inside"));
  before.erase("game (Track 3).bin");
  r = runner.Run("-c s/game.vzi", "ok\nok\nok\nok\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Failed in writing to " + File("s/game (Track 3).bin") + "\n\nA folder has that name"),
            std::string::npos)
      << r.err;
  after.clear();
  for (auto& e : fs::directory_iterator(File("s")))
    if (e.is_regular_file() && e.path().filename() != "game_03.wav")
      after[e.path().filename()] = ReadFileBytes(e.path());
  EXPECT_EQ(after, before) << "no BIN replaced, no temporary file left";
}

// -c beside the sheet the image was packed from: that sheet and its BIN are
// the user's and stay as they are; the outputs take the next free name, and
// a second run writes that name again (asking) instead of a third.
TEST_F(CueBinExport, TheSheetAnImageWasPackedFromIsKept) {
  Bytes data = ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin")),
        audio = ReadFileBytes(TestDataPath("cue/libcdio/cdda.bin"));
  Bytes disc = data;
  Append(&disc, audio);
  const struct {
    const char* folder;
    const char* sheet;
    const char* ours;  // the first BIN -c writes
    Bytes bin;
  } cases[] = {
      {"j",
       "FILE \"ゲーム.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
       "    INDEX 00 00:04:02\n    INDEX 01 00:06:02\n",
       "ゲーム_2 (Track 1).bin", disc},
      {"k", "FILE \"ゲーム.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n", "ゲーム_2.bin",
       data},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string f = std::string(c.folder) + "/";
    Put(f + "ゲーム.bin", c.bin);
    Put(f + "ゲーム.cue", Bytes(c.sheet, c.sheet + strlen(c.sheet)));
    ASSERT_EQ(runner.Run(f + "ゲーム.cue").status, 0);
    RunResult r = runner.Run("-c " + f + "ゲーム.vzi", "");  // a question would be refused
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(File(f + "ゲーム.cue") + " is not a sheet written from this image"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Text(f + "ゲーム.cue"), c.sheet) << "the user's sheet as it was";
    EXPECT_EQ(ReadFileBytes(File(f + "ゲーム.bin")), c.bin) << "and its BIN";
    EXPECT_NE(Text(f + "ゲーム_2.cue").find(std::string("FILE \"") + c.ours + "\""), std::string::npos)
        << Text(f + "ゲーム_2.cue");
    EXPECT_EQ(ReadFileBytes(File(f + c.ours)), Bytes(data.begin(), data.end())) << "the data track";
    r = runner.Run("-c " + f + "ゲーム.vzi", "ok\nok\nok\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(File(f + "ゲーム_3.cue")));
    EXPECT_EQ(Text(f + "ゲーム.cue"), c.sheet);
  }
}

}  // namespace
