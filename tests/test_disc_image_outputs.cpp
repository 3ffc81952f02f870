// -c and --chd of other tools' disc images (CUE/BIN, TOC, Nero, DiscJuggler,
// MDS/MDF, CloneCD) through the real program in terminal mode: the disc's
// own sectors come out, chdman's CHD of our -c sheet equals our CHD, cdrdao
// reads the sheet, and a source that ends early writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "cd_sectors.h"
#include "chd_tool.h"
#include "foreign_images.h"
#include "image_builder.h"
#include "program_runner.h"
#include "rip_files.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

class DiscImageOutputs : public ::testing::Test {
 protected:
  DiscImageOutputs() : runner(VZI_PROGRAM) {
    fs::create_directories(File("out"));
    runner.WriteSettings("[VZI2ISO_FOLDER]\nMODE=0\nNAME='" + File("out") + "'\n");
  }
  std::string File(const std::string& name) { return runner.File(name); }
  void Text(const std::string& name, const std::string& text) {
    runner.Put(name, Bytes(text.begin(), text.end()));
  }
  std::string Read(const std::string& name) {
    Bytes b = ReadFileBytes(File(name));
    return std::string(b.begin(), b.end());
  }
  // The sectors of the BIN files the sheet names, in its order.
  Bytes SheetSectors(const std::string& cue) {
    std::string text = Read(cue);
    Bytes all;
    for (size_t at = 0; (at = text.find("FILE \"", at)) != std::string::npos;) {
      at += 6;
      Append(&all,
             ReadFileBytes(
                 (fs::path(File(cue)).parent_path() / text.substr(at, text.find('"', at) - at)).string()));
    }
    return all;
  }
  ProgramRunner runner;
};

// The disc of 302 raw mode-1 sectors and 302 audio sectors after a 150-sector
// pregap, in each form: -c gives its sectors (the pregap as silence), --chd
// the CHD chdman makes of that sheet, and cdrdao reads the sheet.
TEST_F(DiscImageOutputs, EveryFormGivesTheDiscsSectors) {
  const bool chdman = ChdmanPresent();
  const bool cdrdao = system("command -v cdrdao >/dev/null 2>&1") == 0;
  Bytes disc = WriteDiscInEveryForm(runner.dir().path(), ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin")),
                                    ReadFileBytes(TestDataPath("cue/libcdio/cdda.bin")));
  for (const char* input : {"disc.cue", "t.toc", "n.nrg", "d.cdi", "m.mds", "c.ccd"}) {
    SCOPED_TRACE(input);
    const std::string base = fs::path(input).stem().string();
    RunResult r = runner.Run(std::string("-c ") + input);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string cue = "out/" + base + ".cue";
    EXPECT_EQ(SheetSectors(cue), disc);
    EXPECT_NE(Read(cue).find("TRACK 02 AUDIO"), std::string::npos) << Read(cue);
    if (cdrdao) {
      std::string cmd = "cd '" + File("out") + "' && cdrdao show-toc '" + base + ".cue' > toc.txt 2>&1";
      EXPECT_EQ(system(cmd.c_str()), 0) << Read("out/toc.txt");
    }
    if (!chdman) continue;
    r = runner.Run(std::string("--chd ") + input);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(DifferencesFromChdman(File(cue), File("out/" + base + ".chd"), disc, File("out")), "");
  }
  if (!chdman) GTEST_SKIP() << "chdman (mame-tools) is not installed: the CHDs were not checked";
}

// Sectors stored as 2048-byte blocks come out as the mode-1 sectors of the
// disc (a real one's, EDC and ECC included); 2336-byte ones with their sync
// and header.
TEST_F(DiscImageOutputs, ShortSectorsAreMadeWhole) {
  Bytes raw = ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin"));
  Bytes user, xa = Mode2Sectors(40, 0), xaBody;
  for (size_t at = 0; at < raw.size(); at += 2352)
    user.insert(user.end(), raw.begin() + at + 16, raw.begin() + at + 2064);
  for (size_t at = 0; at < xa.size(); at += 2352)
    xaBody.insert(xaBody.end(), xa.begin() + at + 16, xa.begin() + at + 2352);
  runner.Put("in/a.iso", user);
  Text("in/a.cue", "FILE \"a.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
  runner.Put("in/x.bin", xaBody);
  Text("in/x.cue", "FILE \"x.bin\" BINARY\n  TRACK 01 MODE2/2336\n    INDEX 01 00:00:00\n");
  RunResult r = runner.Run("-c in/a.cue in/x.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(File("out/a.bin")), raw);
  EXPECT_EQ(ReadFileBytes(File("out/x.bin")), xa);
  EXPECT_NE(Read("out/x.cue").find("MODE2/2352"), std::string::npos);
}

// A rip with WAVE and FLAC files (the FLAC one named WAVE, as rippers write
// it): the samples of both come out as PCM, the gap's sound with track 2.
TEST_F(DiscImageOutputs, WaveAndFlacFilesComeOutAsPcm) {
  if (!PutWaveFlacRip(runner.dir().path())) GTEST_SKIP() << "sox or flac is not installed";
  Bytes data = ReadFileBytes(File("data.bin"));
  RunResult r = runner.Run("-c rip.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  auto pcm = [&](const char* wav) { return WavSamples(File(wav)); };
  EXPECT_EQ(SheetSectors("out/rip.cue"), Join({data, Silence(150), pcm("t2.wav"), pcm("t3.wav")}));
  if (!ChdmanPresent()) return;
  r = runner.Run("--chd rip.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(DifferencesFromChdman(File("out/rip.cue"), File("out/rip.chd"), SheetSectors("out/rip.cue"),
                                  File("out")),
            "");
}

// A game's release as it ships for players that read such sheets: a data
// BIN and Ogg Vorbis tracks (one named OGG, one WAVE). -c, --chd and packing
// give the samples oggdec gives, sample for sample.
TEST_F(DiscImageOutputs, OggVorbisTracksComeOutAsPcm) {
  if (!RunIn(
          runner.dir().path(),
          "sox -n -r 44100 -b 16 -c 2 t2.wav synth 1 sine 440 && sox -n -r 44100 -b 16 -c 2 t3.wav synth 2 "
          "sine 660 && oggenc -Q t2.wav -o t2.ogg && oggenc -Q t3.wav -o t3.ogg && oggdec -Q t2.ogg -o "
          "d2.wav "
          "&& oggdec -Q t3.ogg -o d3.wav"))
    GTEST_SKIP() << "sox or vorbis-tools is not installed";
  Bytes data = ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin"));
  runner.Put("game.bin", data);
  Text(
      "game.cue",
      "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\nFILE \"t2.ogg\" OGG\n"
      "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\nFILE \"t3.ogg\" WAVE\n  TRACK 03 AUDIO\n"
      "    INDEX 01 00:00:00\n");
  auto pcm = [&](const char* wav) { return WavSamples(File(wav)); };
  const Bytes d2 = pcm("d2.wav"), d3 = pcm("d3.wav");
  ASSERT_EQ(d2.size(), 75u * 2352);  // oggenc keeps the length to the sample
  RunResult r = runner.Run("-c game.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(SheetSectors("out/game.cue"), Join({data, Silence(150), d2, d3}));
  runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\n[ISO2VZI_FOLDER]\nMODE=0\nNAME='" + File("out") +
                       "'\n");
  r = runner.Run("game.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(pcm("out/game_02.wav"), d2);
  EXPECT_EQ(pcm("out/game_03.wav"), d3);
  if (!ChdmanPresent()) return;
  runner.WriteSettings("[VZI2ISO_FOLDER]\nMODE=0\nNAME='" + File("out") + "'\n");
  r = runner.Run("--chd game.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(DifferencesFromChdman(File("out/game.cue"), File("out/game.chd"), SheetSectors("out/game.cue"),
                                  File("out")),
            "");
}

// Music in the pregaps of a redump-style rip (one BIN per track, INDEX 00 at
// the head of each), after an audio and after a data track, and the same
// disc as a TOC sheet: -c gives every BIN back byte for byte with its
// indexes, --chd keeps the gaps in their tracks (chdman verify and
// extractcd agree), and packing moves the gap's sound into the track before
// (or starts the track at its INDEX 00 after a data track) and says so; -c
// of that image gives the same disc.
TEST_F(DiscImageOutputs, SoundInPregapsGivenBack) {
  Bytes sound(302 * 2352);
  for (size_t i = 0; i < sound.size(); i++) sound[i] = uint8_t(1 + i % 251);
  const Bytes t1(sound.begin(), sound.begin() + 100 * 2352),
      t2(sound.begin() + 100 * 2352, sound.begin() + 200 * 2352), t3(sound.begin() + 200 * 2352, sound.end());
  const Bytes data = ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin"));
  runner.Put("t1.bin", t1);
  runner.Put("t2.bin", t2);
  runner.Put("t3.bin", t3);
  runner.Put("d.bin", data);
  runner.Put("t2.cdr", SwapSamples(t2));  // raw audio of a TOC sheet is big-endian
  runner.Put("t3.cdr", SwapSamples(t3));
  runner.Put("t1.cdr", SwapSamples(t1));
  const std::string later =
      "FILE \"t2.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:30\n"
      "FILE \"t3.bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:40\n";
  Text("audio.cue", "FILE \"t1.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n" + later);
  Text("mixed.cue", "FILE \"d.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n" + later);
  Text("t.toc",
       "CD_DA\nTRACK AUDIO\nAUDIOFILE \"t1.cdr\" 0\nTRACK AUDIO\nAUDIOFILE \"t2.cdr\" 0\nSTART 00:00:30\n"
       "TRACK AUDIO\nAUDIOFILE \"t3.cdr\" 0\nSTART 00:00:40\n");
  const struct {
    const char* input;
    Bytes first;        // track 1's BIN
    const char* moved;  // what packing says
  } discs[] = {{"audio.cue", t1, "stay at the end of track 01"},
               {"mixed.cue", data, "starts at its INDEX 00"},
               {"t.toc", t1, "stay at the end of track 01"}};
  for (const auto& d : discs) {
    SCOPED_TRACE(d.input);
    const std::string base = fs::path(d.input).stem().string();
    const Bytes disc = Join({d.first, t2, t3});
    RunResult r = runner.Run(std::string("-c ") + d.input);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(File("out/" + base + " (Track 1).bin")), d.first);
    EXPECT_EQ(ReadFileBytes(File("out/" + base + " (Track 2).bin")), t2);
    EXPECT_EQ(ReadFileBytes(File("out/" + base + " (Track 3).bin")), t3);
    std::string sheet = Read("out/" + base + ".cue");
    std::erase(sheet, '\r');
    EXPECT_NE(sheet.find("INDEX 00 00:00:00\n    INDEX 01 00:00:30"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("INDEX 00 00:00:00\n    INDEX 01 00:00:40"), std::string::npos) << sheet;
    if (ChdmanPresent()) {
      r = runner.Run(std::string("--chd ") + d.input);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(DifferencesFromChdman(File("out/" + base + ".cue"), File("out/" + base + ".chd"), disc,
                                      File("out")),
                "");
    }
    fs::remove_all(File("out"));
    fs::create_directories(File("out"));
    runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\n[ISO2VZI_FOLDER]\nMODE=0\nNAME='" + File("out") +
                         "'\n[VZI2ISO_FOLDER]\nMODE=0\nNAME='" + File("out") + "'\n");
    r = runner.Run(d.input);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE((r.out + r.err).find(d.moved), std::string::npos) << r.out << r.err;
    EXPECT_EQ(runner.Run("-v out/" + base + ".vzi").status, 0);
    r = runner.Run("-c out/" + base + ".vzi");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(SheetSectors("out/" + base + ".cue"), disc) << "every sample kept";
    fs::remove_all(File("out"));
    fs::create_directories(File("out"));
    runner.WriteSettings("[VZI2ISO_FOLDER]\nMODE=0\nNAME='" + File("out") + "'\n");
  }
}

// An audio file that ends inside a sector: its last sector is filled up
// with silence (as CD writers fill it), and the run says so.
TEST_F(DiscImageOutputs, PartSectorFilledUp) {
  Bytes sound(10 * 2352 + 1000);
  for (size_t i = 0; i < sound.size(); i++) sound[i] = uint8_t(1 + i % 251);
  runner.Put("a.bin", sound);
  Text("a.cue", "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  RunResult r = runner.Run("-c a.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("1352 bytes"), std::string::npos) << r.err;
  Bytes filled = sound;
  filled.resize(11 * 2352);
  EXPECT_EQ(ReadFileBytes(File("out/a.bin")), filled);
}

// What a sheet says beyond the sectors (CATALOG, ISRC, CD-TEXT, FLAGS,
// INDEX 02) is named once a kind by --chd and packing, which cannot keep it.
TEST_F(DiscImageOutputs, SheetExtrasNamedOnceAKind) {
  runner.Put("a.bin", Bytes(40 * 2352, 1));
  runner.Put("a.cdt", Bytes(18, 0));
  Text(
      "a.cue",
      "CATALOG 0000000000000\nCDTEXTFILE \"a.cdt\"\nFILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    FLAGS DCP "
      "PRE\n"
      "    ISRC ABCDE1234567\n    INDEX 01 00:00:00\n    INDEX 02 00:00:10\n  TRACK 02 AUDIO\n    FLAGS DCP\n"
      "    ISRC ABCDE1234568\n    INDEX 01 00:00:20\n    INDEX 02 00:00:30\n");
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) n++;
    return n;
  };
  const char* kinds[] = {"CATALOG", "ISRC", "CD-TEXT", "FLAGS (DCP, 4CH, PRE)", "INDEX 02+"};
  RunResult r = runner.Run(ChdmanPresent() ? "--chd a.cue" : "-c a.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* kind : kinds)
    EXPECT_EQ(count(r.err, std::string("sheet's ") + kind + " is not written"), 1u) << r.err;
  runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\n");
  r = runner.Run("a.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* kind : kinds)
    EXPECT_EQ(count(r.out + r.err, std::string("sheet's ") + kind + " cannot be kept in a VZI image"), 1u)
        << r.out << r.err;
}

// A CD+G track (2448-byte sectors): its sound comes out, and the run says
// that the graphics do not.
TEST_F(DiscImageOutputs, CdgTrackSaysItsGraphicsAreNotWritten) {
  Bytes tone = Tone(30, 7), cdg;
  for (size_t at = 0; at < tone.size(); at += 2352) {
    cdg.insert(cdg.end(), tone.begin() + at, tone.begin() + at + 2352);
    cdg.insert(cdg.end(), 96, uint8_t(0x3F));
  }
  runner.Put("k.bin", cdg);
  Text("k.cue", "FILE \"k.bin\" BINARY\n  TRACK 01 CDG\n    INDEX 01 00:00:00\n");
  RunResult r = runner.Run("-c k.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("track 01 is CD+G\nits graphics (96 bytes a sector) are not written"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFileBytes(File("out/k.bin")), tone);
}

// Sound before track 1 (a hidden track) has no place in the sheet -c
// writes: left out only when the user agrees. Declined, the file is
// skipped, and said to be: no failure.
TEST_F(DiscImageOutputs, HiddenTrackOnlyLeftOutWhenAgreed) {
  runner.Put("a.bin", ReadFileBytes(TestDataPath("cue/libcdio/cdda.bin")));  // sound in its first 53 sectors
  Text("h.cue", "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:00:30\n");
  RunResult r = runner.Run("-c h.cue", "cancel\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.err.find(
          "30 sectors of sound before track 01's INDEX 01 (a hidden track)\nthis conversion cannot keep"),
      std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(File("h.cue") + " was skipped, to keep the sound before track 1"), std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_empty(File("out")));
  r = runner.Run("-c h.cue", "ok\n");
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes all = ReadFileBytes(File("a.bin"));
  EXPECT_EQ(ReadFileBytes(File("out/h.bin")), Bytes(all.begin() + 30 * 2352, all.end()));
}

// An image packed from a sheet is described by its ISO 9660 volume name, as
// one packed from the ISO is.
TEST_F(DiscImageOutputs, DescriptionIsTheVolumeName) {
  runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\n");
  runner.Put("game.bin", ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin")));
  Text("game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
  ASSERT_EQ(runner.Run("game.cue").status, 0);
  RunResult r = runner.Run("-l game.vzi");
  EXPECT_NE(r.out.find("Description: CDROM\n"), std::string::npos) << r.out;
}

// A track of no sector (an empty audio file; one shorter than a sector is
// filled up to one) is refused by every job that reads the sheet, naming
// the track, before anything is written.
TEST_F(DiscImageOutputs, EmptyTrackIsRefused) {
  runner.Put("e/d.bin", Mode1Sectors(40, 0));
  runner.Put("e/short.bin", Bytes());
  Text("e/e.cue",
       "FILE d.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
       "FILE short.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n");
  for (const char* job : {"-c", "--chd", ""}) {
    RunResult r = runner.Run(std::string(job) + " e/e.cue");
    EXPECT_EQ(r.status, 1) << job;
    EXPECT_NE(r.err.find(File("e/e.cue") + " - track 02 is empty"), std::string::npos)
        << job << ": " << r.err;
  }
  EXPECT_TRUE(fs::is_empty(File("out")));
  EXPECT_FALSE(fs::exists(File("e/e.vzi")));
}

// A sheet and its BINs are never written over by their own -c: refused
// before any question, nothing changed.
TEST_F(DiscImageOutputs, OwnSheetIsNeverAnOutput) {
  runner.WriteSettings("");
  runner.Put("game.bin", ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin")));
  Text("game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
  RunResult r = runner.Run("-c game.cue", "ok\nok\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is a file this conversion reads"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Choose another output folder"), std::string::npos) << "and says how to go on";
  EXPECT_EQ(ReadFileBytes(File("game.bin")), ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin")));
}

// A CloneCD image shorter than its table of contents: -c and --chd name the
// track and the first LBA missing, and leave nothing behind.
TEST_F(DiscImageOutputs, ShortSourceNamesTrackAndLba) {
  Bytes disc = WriteDiscInEveryForm(runner.dir().path(), Mode1Sectors(40, 0), Tone(60, 1));
  disc.resize(size_t(40 + 150 + 25) * 2352);  // track 2 ends after 25 of its 60 sectors
  runner.Put("c.img", disc);
  for (const char* run : {"-c c.ccd", "--chd c.ccd"}) {
    RunResult r = runner.Run(run);
    EXPECT_EQ(r.status, 1) << run;
    EXPECT_NE(r.err.find("track 02: " + File("c.img") + " ends at LBA 215"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(File("out"))) << run;
  }
}

// A track's data from several files (a data track over two BINs, an audio
// track from a WAV file on into a FLAC file) and an MP3 file's track: -c
// gives the disc's sectors, the pieces one after the other.
TEST_F(DiscImageOutputs, TracksOfSeveralFilesAndMp3) {
  if (!RunIn(
          runner.dir().path(),
          "sox -n -r 44100 -b 16 -c 2 t2.wav synth 1 sine 440 && sox -n -r 44100 -b 16 -c 2 t3.wav synth 1 "
          "sine 550 && flac -s t3.wav -o t3.flac && sox -n -r 44100 -b 16 -c 2 m.wav synth 1 sine 660 && "
          "lame --quiet m.wav m.mp3 && lame --quiet --decode m.mp3 back.wav"))
    GTEST_SKIP() << "sox, flac or lame is not installed";
  Bytes data = ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin"));
  runner.Put("d1.bin", Bytes(data.begin(), data.begin() + 100 * 2352));
  runner.Put("d2.bin", Bytes(data.begin() + 100 * 2352, data.end()));
  Text("p.cue",
       "FILE \"d1.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\nFILE \"d2.bin\" BINARY\n"
       "FILE \"t2.wav\" WAVE\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n"
       "FILE \"t3.flac\" WAVE\nFILE \"m.mp3\" MP3\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n");
  RunResult r = runner.Run("-c p.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  auto pcm = [&](const char* wav) { return WavSamples(File(wav)); };
  Bytes got = SheetSectors("out/p.cue"), want = Join({data, Silence(150), pcm("t2.wav"), pcm("t3.wav")});
  ASSERT_EQ(got.size(), want.size() + 75 * 2352);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << "the data and the WAV and FLAC pieces";
  Bytes mp3(got.begin() + long(want.size()), got.end()), lame = pcm("back.wav");
  ASSERT_EQ(mp3.size(), lame.size());
  int largest = 0;  // two decoders round differently by one step at most
  for (size_t i = 0; i + 1 < mp3.size(); i += 2)
    largest =
        std::max(largest, std::abs(int16_t(mp3[i] | mp3[i + 1] << 8) - int16_t(lame[i] | lame[i + 1] << 8)));
  EXPECT_LE(largest, 1);
}

}  // namespace
