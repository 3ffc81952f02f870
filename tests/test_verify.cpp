// -v: an image read and checked whole. The figures of each track are those
// of the file -c writes for it; faults are found and located; DAT files
// name the game or the tracks that match nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "byte_io.h"
#include "cd_address.h"
#include "compressed_track.h"
#include "image_builder.h"
#include "lz_encoder.h"
#include "program_runner.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

struct Row {
  std::string number, mode;
  long long sectors;
  std::string crc32, md5, sha1;
};

// The table rows of a -v run's standard output.
std::vector<Row> Rows(const std::string& out) {
  std::vector<Row> rows;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    Row r;
    if (line.rfind("  ", 0) == 0 && words >> r.number >> r.mode >> r.sectors >> r.crc32 >> r.md5 >> r.sha1)
      rows.push_back(r);
  }
  return rows;
}

// A tool's lower-case hex digest of a file ("sha1sum", "md5sum").
std::string Digest(const char* tool, const std::string& path) {
  std::string cmd = std::string(tool) + " '" + path + "'";
  FILE* p = popen(cmd.c_str(), "r");
  char buffer[128] = {};
  std::string text = fgets(buffer, sizeof buffer, p) ? buffer : "";
  pclose(p);
  return text.substr(0, text.find(' '));
}

class Verify : public ::testing::Test {
 protected:
  Verify() : runner(VZI_PROGRAM) { runner.WriteSettings("[ISO2VZI_MODE]\nMANUAL_SETUP=0\n"); }
  std::string File(const std::string& name) { return runner.File(name); }
  void Put(const std::string& name, const Bytes& bytes) { runner.Put(name, bytes); }
  // cd/game.vzi from a genisoimage volume and a sox tone, 150 sectors apart.
  void PackDisc() {
    fs::create_directories(File("src"));
    WriteFileBytes(File("src/readme.txt"), Bytes(300000, 'r'));
    fs::create_directories(File("cd"));
    ASSERT_EQ(system(("genisoimage -quiet -o '" + File("cd/game.iso") + "' '" + File("src") + "' 2>/dev/null")
                         .c_str()),
              0);
    ASSERT_EQ(
        system(("sox -n -r 44100 -b 16 -c 2 '" + File("cd/game_02.wav") + "' synth 2 sine 440 2>/dev/null")
                   .c_str()),
        0);
    ASSERT_EQ(runner.Run("cd/game.iso").status, 0);
  }
  // A DAT listing the disc's tracks with the figures -v gave.
  void WriteDat(const std::string& name, const std::vector<Row>& rows,
                const std::string& game = "Game (Japan)") {
    std::string xml =
        "<?xml version=\"1.0\"?>\n<datafile>\n  <header><name>test</name></header>\n"
        "  <game name=\"Other Game\">\n    <rom name=\"o.bin\" size=\"2352\" sha1=\"" +
        std::string(40, 'a') + "\"/>\n  </game>\n  <game name=\"" + game +
        "\">\n"
        "    <rom name=\"Game (Japan).cue\" size=\"10\" sha1=\"" +
        std::string(40, '0') + "\"/>\n";
    for (size_t i = 0; i < rows.size(); i++)
      xml += "    <rom name=\"Game (Japan) (Track " + std::to_string(i + 1) + ").bin\" size=\"" +
             std::to_string(rows[i].sectors * 2352) + "\" crc=\"" + rows[i].crc32 + "\" sha1=\"" +
             rows[i].sha1 + "\"/>\n";
    xml += "  </game>\n</datafile>\n";
    Put(name, Bytes(xml.begin(), xml.end()));
  }
  ProgramRunner runner;
};

// The figures are those of the files -c writes; nothing is written; a DAT
// made from them names the game.
TEST_F(Verify, FiguresAreThoseOfTheCueBinFiles) {
  PackDisc();
  auto before = std::distance(fs::directory_iterator(File("cd")), fs::directory_iterator());
  RunResult v = runner.Run("-v cd/game.vzi");
  ASSERT_EQ(v.status, 0) << v.out << v.err;
  EXPECT_EQ(std::distance(fs::directory_iterator(File("cd")), fs::directory_iterator()), before)
      << "nothing written";
  std::vector<Row> rows = Rows(v.out);
  ASSERT_EQ(rows.size(), 2u) << v.out;
  ASSERT_EQ(runner.Run("-c cd/game.vzi").status, 0);
  const char* bins[] = {"cd/game (Track 1).bin", "cd/game (Track 2).bin"};
  const char* modes[] = {"MODE1/2352", "AUDIO"};
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(rows[i].mode, modes[i]);
    EXPECT_EQ(rows[i].sectors * 2352, (long long)fs::file_size(File(bins[i])));
    EXPECT_EQ(rows[i].sha1, Digest("sha1sum", File(bins[i])));
    EXPECT_EQ(rows[i].md5, Digest("md5sum", File(bins[i])));
    EXPECT_EQ(rows[i].crc32.size(), 8u);
  }
  EXPECT_NE(v.out.find(File("cd/game.vzi") + ": 2 tracks checked, faults found: 0"), std::string::npos)
      << v.out;

  WriteDat("db.dat", rows);
  RunResult m = runner.Run("-v db.dat cd/game.vzi");
  EXPECT_EQ(m.status, 0) << m.out << m.err;
  EXPECT_NE(m.out.find("matches the game \"Game (Japan)\""), std::string::npos) << m.out;
}

// A flipped byte is found and located: in a raw sector by its EDC, with its
// address; in a compressed block where it stops the decoding; in a WAV file
// or a 2048-byte block by the DAT, naming the track. Every file is verified
// and the run ends with status 1.
TEST_F(Verify, FlippedBytesAreFoundAndLocated) {
  // A real mode-1 disc packed from its sheet keeps raw sectors.
  Put("raw/isofs-m1.bin", ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin")));
  Put("raw/isofs-m1.cue", ReadFileBytes(TestDataPath("libcdio/isofs-m1.cue")));
  ASSERT_EQ(runner.Run("raw/isofs-m1.cue").status, 0);
  Bytes raw = ReadFileBytes(File("raw/isofs-m1.vzi"));
  const uint32_t msf = MsfFromBlock(20);
  const Bytes head = {0x00,
                      0xFF,
                      0xFF,
                      0xFF,
                      0xFF,
                      0xFF,
                      0xFF,
                      0xFF,
                      0xFF,
                      0xFF,
                      0xFF,
                      0x00,
                      uint8_t(ToBcd(MsfMinute(msf))),
                      uint8_t(ToBcd(MsfSecond(msf))),
                      uint8_t(ToBcd(MsfFrame(msf))),
                      1};
  auto at = std::search(raw.begin(), raw.end(), head.begin(), head.end());
  ASSERT_NE(at, raw.end()) << "sector 20 is stored";
  at[16 + 100] ^= 0x01;
  WriteFileBytes(File("raw/isofs-m1.vzi"), raw);

  // High Compress: a block type that does not exist stops the decoder.
  Bytes blocks = TextBlocks(64);
  HighCompressEncoder hc;
  Bytes stream = CompressedStream(blocks, 2048, 2, 10102, &hc);
  Bytes image = MultiTrackImage({{0x41, MsfFromBlock(16), 16, 16 + 64, 5, 10102, ""}});
  Append(&image, stream);
  uint32_t second = GetU32LE(image.data() + 10102 + 4);  // the second chunk's offset
  image[second + 2] ^= 0x08;  // the first bits past the chunk's 2-byte header: the block type
  Put("hc/text.vzi", image);

  // A WAV and an ISO block changed after the DAT was made.
  PackDisc();
  RunResult good = runner.Run("-v cd/game.vzi");
  WriteDat("db.dat", Rows(good.out));
  Bytes wav = ReadFileBytes(File("cd/game_02.wav"));
  wav[wav.size() / 2] ^= 0x40;
  WriteFileBytes(File("cd/game_02.wav"), wav);

  RunResult r = runner.Run("-v raw/isofs-m1.vzi hc/text.vzi db.dat cd/game.vzi");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(File("raw/isofs-m1.vzi") + ": track 01: LBA 20: the EDC does not match"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(File("hc/text.vzi") + ": track 01: LBA 32: the data from here on is damaged"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(File("cd/game.vzi") + ": track 02 matches no track of the DAT files"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find(File("cd/game.vzi") + ": track 01 matches no"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(File("cd/game.vzi") + ": matches no game of the DAT files"), std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("4 files: 1 done, 0 skipped, 3 failed"), std::string::npos) << r.err;
}

// A chunk in the middle of a track that decodes whole but one block short
// (an LZ and a High Compress image): -v and -c name the chunk's first block
// and why, not the track's end, where the blocks after it ran out.
TEST_F(Verify, ShortChunkNamedByItsFirstBlock) {
  Bytes blocks = TextBlocks(10 * 16);
  for (int method : {1, 2}) {
    std::vector<Bytes> chunks;
    HighCompressEncoder hc;
    for (int k = 0; k < 10; k++) {
      const uint8_t* at = &blocks[size_t(k) * 16 * 2048];
      const size_t size = (k == 4 ? 15 : 16) * 2048;
      if (method == 2) {
        chunks.push_back(hc.EncodeChunk(at, size, 2048));
        continue;
      }
      Bytes chunk, payload = EncodeLzPayload(at, size);
      PutLE(&chunk, 0, 0x8000 | uint32_t(payload.size()), 2);
      Append(&chunk, payload);
      chunks.push_back(chunk);
    }
    Bytes image = SingleTrackImage(method == 1 ? 1 : 6, (16 + 10 * 16) * 2048);
    Append(&image, ChunkStream(chunks, uint32_t(image.size())));
    const std::string name = method == 1 ? "lz.vzi" : "hc.vzi";
    Put(name, image);
    RunResult v = runner.Run("-v " + name);
    EXPECT_EQ(v.status, 1);
    EXPECT_NE(v.out.find(File(name) + ": track 01: LBA 80: the data from here on is damaged (its chunk "
                                      "decodes to fewer blocks than it holds)"),
              std::string::npos)
        << v.out;
    RunResult c = runner.Run("-c " + name);
    EXPECT_EQ(c.status, 1);
    EXPECT_NE(c.err.find(File(name) + " track 01: the data from block 80 on is damaged"), std::string::npos)
        << c.err;
    EXPECT_FALSE(fs::exists(File(method == 1 ? "lz.bin" : "hc.bin")));
  }
}

// Audio files missing or short, images cut short or not images at all, and
// damaged DAT files: each said, none ends the run.
TEST_F(Verify, DamagedInputsAreReported) {
  PackDisc();
  fs::copy_file(File("cd/game.vzi"), File("cd/short.vzi"));
  fs::resize_file(File("cd/short.vzi"), fs::file_size(File("cd/game.vzi")) - 20 * 2048);
  fs::remove(File("cd/game_02.wav"));
  Put("cd/junk.vzi", Bytes(5000, 'j'));
  Put("bad.dat",
      Bytes{'<', 'd', 'a', 't', 'a', 'f', 'i', 'l', 'e', '>', '\n', '<', 'g', 'a', 'm', 'e', '\n'});
  RunResult r = runner.Run("-v cd/game.vzi cd/short.vzi cd/junk.vzi bad.dat cd/missing.vzi");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(File("cd/game.vzi") + ": track 02: the WAV file " + File("cd/game_02.wav") +
                       " cannot be found"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(File("cd/short.vzi") + ": track 01: LBA "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("the image ends here, 20 blocks are missing"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(File("cd/junk.vzi") + ": the header or the track table cannot be read"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find(File("bad.dat") + " cannot be read as a DAT file"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("line 2: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Can't open " + File("cd/missing.vzi")), std::string::npos)
      << "as -l says it: " << r.err;
  EXPECT_NE(r.out.find("\n\n" + File("cd/short.vzi") + "\n"), std::string::npos)
      << "each report under its image's path, a blank line between: " << r.out;

  // A WAV one second short of its track.
  WriteFileBytes(File("cd/game_02.wav"), PcmWav(75 * 2352));
  r = runner.Run("-v cd/game.vzi");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(": track 02: the WAV file " + File("cd/game_02.wav") +
                       " holds 75 sectors of a track of 150"),
            std::string::npos)
      << r.out;
}

// Controls in what a file holds (a DAT's game name, an image's
// description and WAV names) reach no terminal: they are shown as escapes.
// XML forbids C0 controls, so a DAT holding one is refused.
TEST_F(Verify, ControlCharactersFromFilesAreShownEscaped) {
  PackDisc();
  std::vector<Row> rows = Rows(runner.Run("-v cd/game.vzi").out);
  WriteDat("c1.dat", rows,
           "Evil\xc2\x9b"
           "2J");
  WriteDat("c0.dat", rows, "Evil&#27;]0;owned&#7;");
  RunResult v = runner.Run("-v c1.dat cd/game.vzi c0.dat");
  EXPECT_NE(v.out.find("matches the game \"Evil\\x9b"
                       "2J\""),
            std::string::npos)
      << v.out;
  EXPECT_NE(v.err.find(File("c0.dat") + " cannot be read as a DAT file"), std::string::npos) << v.err;

  Bytes image = ReadFileBytes(File("cd/game.vzi"));
  const std::string description = std::string("up\x1b[1A\x1b[2K") + '\0', wav = "game_02.wav";
  std::copy(description.begin(), description.end(), image.begin() + 12);
  auto at = std::search(image.begin(), image.end(), wav.begin(), wav.end());
  ASSERT_NE(at, image.end());
  std::string planted = "g\x1b[2K_2.wav";  // as long as the name it replaces
  std::copy(planted.begin(), planted.end(), at);
  WriteFileBytes(File("cd/game.vzi"), image);
  RunResult l = runner.Run("-l cd/game.vzi");
  EXPECT_NE(l.out.find("Description: up\\x1b[1A\\x1b[2K"), std::string::npos) << l.out;
  RunResult w = runner.Run("-v cd/game.vzi");
  EXPECT_NE(w.out.find("the WAV file " + File("cd/g\\x1b[2K_2.wav") + " cannot be found"), std::string::npos)
      << w.out;
  for (const std::string& text : {v.out, v.err, l.out, l.err, w.out, w.err}) {
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos) << text;
  }
}

// lame's files at constant, variable and average bit rate, with and
// without their tag, and MPEG-2 at 22.05 kHz: a freshly packed image holds
// each MP3 as long as it decodes, so its own -v finds nothing to say.
TEST_F(Verify, FreshlyPackedMp3TracksVerifyClean) {
  fs::create_directories(File("src"));
  WriteFileBytes(File("src/readme.txt"), Bytes(100000, 'r'));
  ASSERT_EQ(
      system(("genisoimage -quiet -o '" + File("game.iso") + "' '" + File("src") + "' 2>/dev/null").c_str()),
      0);
  for (const char* mp3 : {"len_cbr.mp3", "len_cbr_notag.mp3", "len_vbr.mp3", "len_vbr_notag.mp3",
                          "len_abr.mp3", "len_abr_notag.mp3", "len_mpeg2.mp3"}) {
    std::string folder = std::string("cd_") + mp3;
    fs::create_directories(File(folder));
    fs::copy_file(File("game.iso"), File(folder + "/game.iso"));
    fs::copy_file(TestDataPath(std::string("probes/") + mp3), File(folder + "/game_02.mp3"));
    ASSERT_EQ(runner.Run(folder + "/game.iso").status, 0) << mp3;
    RunResult r = runner.Run("-v " + folder + "/game.vzi");
    EXPECT_EQ(r.status, 0) << mp3 << "\n" << r.out;
    EXPECT_NE(r.out.find("2 tracks checked, faults found: 0"), std::string::npos) << mp3 << "\n" << r.out;
    EXPECT_EQ(r.out.find("note:"), std::string::npos) << mp3 << "\n" << r.out;
  }
}

// An MP3 that decodes to less than its track (as the estimate of older
// versions stored it): within one frame a note, beyond it a fault.
TEST_F(Verify, Mp3ShorterThanItsTrack) {
  PackDisc();
  Bytes mp3 = ReadFileBytes(TestDataPath("probes/len_cbr_notag.mp3"));  // 51 frames of 418 bytes or so
  fs::copy_file(TestDataPath("probes/len_cbr_notag.mp3"), File("cd/game_03.mp3"));
  fs::remove(File("cd/game.vzi"));
  ASSERT_EQ(runner.Run("cd/game.iso").status, 0);
  struct Case {
    size_t cut;  // bytes taken from the end
    bool fault;
  };
  for (const Case& c : {Case{300, false}, Case{1300, true}}) {
    Put("cd/game_03.mp3", Bytes(mp3.begin(), mp3.end() - c.cut));
    ASSERT_EQ(runner.Run("-r cd/game_03.mp3", "ok\n").status, 0);
    RunResult r = runner.Run("-v cd/game.vzi");
    EXPECT_EQ(r.status, c.fault ? 1 : 0) << r.out;
    EXPECT_EQ(r.out.find(": track 03: note: the MP3 of the WAV file " + File("cd/game_03.wav") +
                         " decodes to ") != std::string::npos,
              !c.fault)
        << r.out;
    EXPECT_EQ(
        r.out.find(": track 03: the WAV file " + File("cd/game_03.wav") + " holds ") != std::string::npos,
        c.fault)
        << r.out;
  }
}

// jq's answer to `filter` over the lines of `json` (-c: one value a line).
std::string Jq(const ProgramRunner& runner, const std::string& json, const std::string& filter) {
  WriteFileBytes(runner.File("out.json"), Bytes(json.begin(), json.end()));
  std::string cmd = "jq -c '" + filter + "' '" + runner.File("out.json") + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string text;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, p)) text.append(buffer, n);
  pclose(p);
  return text;
}

// --json: one object per image and line on standard output, whatever became
// of it, read back by jq; the messages stay on standard error.
TEST_F(Verify, JsonLinesForACollection) {
  PackDisc();
  std::vector<Row> rows = Rows(runner.Run("-v cd/game.vzi").out);
  WriteDat("db.dat", rows);
  fs::copy_file(File("cd/game.vzi"), File("cd/short.vzi"));
  fs::resize_file(File("cd/short.vzi"), fs::file_size(File("cd/game.vzi")) - 20 * 2048);
  Put("cd/junk\x01\xff.vzi", Bytes(5000, 'j'));
  RunResult r =
      runner.Run("-v --json db.dat cd/game.vzi cd/short.vzi $'cd/junk\\x01\\xff.vzi' cd/missing.vzi");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4) << r.out;
  EXPECT_EQ(Jq(runner, r.out, "[.status, .game, (.tracks | length), (.faults | length)]"),
            "[\"ok\",\"Game (Japan)\",2,0]\n[\"faults\",null,1,2]\n[\"not-an-image\",null,0,1]\n"
            "[\"cannot-open\",null,0,0]\n")
      << r.out;
  EXPECT_EQ(Jq(runner, r.out,
               "select(.status == \"ok\") | .tracks[] | [.number, .mode, .sectors, .crc32, .md5, .sha1]"),
            "[1,\"MODE1/2352\"," + std::to_string(rows[0].sectors) + ",\"" + rows[0].crc32 + "\",\"" +
                rows[0].md5 + "\",\"" + rows[0].sha1 + "\"]\n[2,\"AUDIO\"," +
                std::to_string(rows[1].sectors) + ",\"" + rows[1].crc32 + "\",\"" + rows[1].md5 + "\",\"" +
                rows[1].sha1 + "\"]\n");
  EXPECT_EQ(Jq(runner, r.out, "select(.status == \"faults\") | .faults[] | [.kind, .track, .text]"),
            "[\"short\",1,\"track 01: LBA " + std::to_string(rows[0].sectors - 20) +
                ": the image ends here, 20 blocks are missing\"]\n[\"no-game\",null,\"matches no game of the "
                "DAT files\"]\n")
      << r.out;
  EXPECT_EQ(Jq(runner, r.out, "select(.status == \"not-an-image\") | .path"),
            "\"" + File("cd/junk") + "\\u0001\ufffd.vzi\"\n");
  EXPECT_NE(r.err.find("Can't open " + File("cd/missing.vzi")), std::string::npos) << r.err;

  // -l --json: the report's figures, and a file that is no image.
  RunResult l = runner.Run("-l --json cd/game.vzi $'cd/junk\\x01\\xff.vzi'");
  EXPECT_EQ(l.status, 1);
  EXPECT_EQ(Jq(runner, l.out,
               "[.status, .trackCount, ([.tracks[]? | [.number, .type, .sectors, .coding // .file]])]"),
            "[\"ok\",2,[[1,\"data\"," + std::to_string(rows[0].sectors) +
                ",\"none\"],[2,\"audio\",150,\"game_02.wav\"]]]\n"
                "[\"not-an-image\",null,[]]\n")
      << l.out;
}

}  // namespace
