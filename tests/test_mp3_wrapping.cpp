// Wrapping MP3 files into WAV files (-r): the header as tabled, real files from lame,
// and a tagged file.
#include <gtest/gtest.h>

#include <filesystem>

#include "byte_io.h"
#include "image_builder.h"
#include "mp3_wrap_header.h"
#include "program_runner.h"

namespace {

// Checks the 58-byte WAV header put in front of an MP3 file, first as bytes built directly and
// then through the program's -r switch. Header fills an Mp3Info by hand, and the run tests compare
// the first 58 bytes of a written WAV with what it returns for the same figures, so they lean on
// the byte-for-byte check of that header. The rest of song.wav and tagged.wav must equal the MP3
// itself.
Bytes Header(uint32_t fileSize, uint32_t bitrate, uint32_t sampleRate, int stereo, int padding) {
  Mp3Info info{};
  info.fileSize = fileSize;
  info.bitrate = bitrate;
  info.sampleRate = sampleRate;
  info.stereo = stereo;
  info.padding = padding;
  auto h = BuildMp3WavHeader(info);
  return Bytes(h.begin(), h.end());
}

TEST(Mp3Wrap, HeaderAsTabled) {
  Bytes h = Header(1000000, 128, 44100, 1, 2);
  // The RIFF size leaves out the file's first 8 bytes: 1000000 + 58 - 8 = 1000050, stored low byte
  // first as 72 42 0F 00. The block size is 144 * 128000 / 44100, cut to 417.
  Bytes expected = {'R',  'I', 'F', 'F',  0x72, 0x42, 0x0F, 0x00, 'W', 'A',  'V',  'E',  'f', 'm',  't',
                    ' ',  30,  0,   0,    0,    0x55, 0,    2,    0,   0x44, 0xAC, 0,    0,   0x80, 0x3E,
                    0,    0,   1,   0,    0,    0,    12,   0,    1,   0,    2,    0,    0,   0,    0xA1,
                    0x01, 1,   0,   0x71, 0x05, 'd',  'a',  't',  'a', 0x40, 0x42, 0x0F, 0x00};
  EXPECT_EQ(h, expected);  // RIFF size 1000050, 16000 B/s, block size 417, delay 1393
  Bytes mono = Header(5000, 64, 44100, 0, 1);
  EXPECT_EQ(GetU16LE(&mono[22]), 1u);
  EXPECT_EQ(GetU32LE(&mono[28]), 8000u);
  // 144 * 64000 / 44100 is 208.98: cut, not rounded.
  EXPECT_EQ(GetU16LE(&mono[44]), 208u);
  EXPECT_EQ(GetU32LE(&mono[40]), 1u);
}

class WrapRun : public ::testing::Test {
 protected:
  WrapRun() : runner(VZI_PROGRAM) {}
  // copy_file fails when the target exists, so a name can be placed only once per test.
  void Place(const char* fixture, const char* as) {
    std::filesystem::copy_file(TestDataPath(std::string("probes/") + fixture), runner.File(as));
  }
  ProgramRunner runner;
};

TEST_F(WrapRun, RealFiles) {
  Place("stereo128.mp3", "song.mp3");
  Place("mono128.mp3", "mono.mp3");
  WriteFileBytes(runner.File("song.wav"), Bytes(10, 1));
  // No input is given, so the question about song.wav stays unanswered; the run must still end
  // with status 0.
  RunResult r = runner.Run("-r song.mp3 mono.mp3");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("song.wav already exist"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileBytes(runner.File("song.wav")), Bytes(10, 1)) << "no answer keeps the file";
  r = runner.Run("-r song.mp3 mono.mp3", "ok\n");
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes mp3 = ReadFileBytes(runner.File("song.mp3")), wav = ReadFileBytes(runner.File("song.wav"));
  ASSERT_EQ(wav.size(), mp3.size() + 58);
  EXPECT_EQ(Bytes(wav.begin(), wav.begin() + 58), Header(uint32_t(mp3.size()), 128, 44100, 1, 2));
  EXPECT_EQ(Bytes(wav.begin() + 58, wav.end()), mp3);
  Bytes monoWav = ReadFileBytes(runner.File("mono.wav"));
  EXPECT_EQ(GetU16LE(&monoWav[22]), 1u);
  EXPECT_EQ(GetU16LE(&monoWav[44]), 208u);
  for (auto& e : std::filesystem::directory_iterator(runner.dir().path()))
    EXPECT_EQ(e.path().string().find(".new"), std::string::npos) << "no temporary file left: " << e.path();
}

// Most real files begin with an ID3v2 tag: the tag is skipped to find the
// first frame, and the WAV holds the whole file unchanged.
TEST_F(WrapRun, TaggedFile) {
  Place("tagged.mp3", "tagged.mp3");
  RunResult r = runner.Run("-r tagged.mp3");
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes mp3 = ReadFileBytes(runner.File("tagged.mp3")), wav = ReadFileBytes(runner.File("tagged.wav"));
  ASSERT_EQ(wav.size(), mp3.size() + 58);
  EXPECT_EQ(Bytes(wav.begin() + 58, wav.end()), mp3);
  // The size in the header counts the tag too, while the bitrate and sample rate are those of the
  // frame behind it.
  EXPECT_EQ(Bytes(wav.begin(), wav.begin() + 58), Header(uint32_t(mp3.size()), 128, 44100, 1, 2));
}

}  // namespace
