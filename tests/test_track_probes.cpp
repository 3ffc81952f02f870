// The track file probes: ISO 9660 volumes from genisoimage, raw and XA forms, later
// sessions, WAV files, and MP3 files (ID3v2 tags, frame headers, what the decoder plays).
#include <gtest/gtest.h>

#include <cstring>

#include "byte_io.h"
#include "edc_ecc.h"
#include "image_builder.h"
#include "mp3_decoding.h"
#include "mp3_length.h"
#include "sheet_audio.h"
#include "sheet_files.h"
#include "sector_synthesis.h"
#include "test_files.h"
#include "track_probes.h"

namespace {

std::string Probe(const std::string& name) {
  return TestDataPath("probes/" + name);
}

// ---------------------------------------------------------------- ISO 9660

struct IsoCase {
  const char* file;
  const char* volumeId;
  int startSector;
};

TEST(IsoProbe, RealVolumes) {
  const IsoCase cases[] = {
      {"plain.iso", "TESTVOL", 0},
      {"boot.iso", "BOOTVOL", 0},        // El Torito boot record before the terminator
      {"later.iso", "LATERVOL", 20000},  // made for a second session at sector 20000
  };
  for (const IsoCase& c : cases) {
    IsoProbe probe;
    ASSERT_EQ(ProbeIsoImage(Probe(c.file).c_str(), &probe), 1) << c.file;
    EXPECT_EQ(probe.blockSize, 2048);
    EXPECT_EQ(probe.sectorMode, 1);
    EXPECT_STREQ(probe.volumeId, c.volumeId);
    EXPECT_EQ(probe.startSector, c.startSector) << c.file;
    EXPECT_EQ(int64_t(probe.volumeSize), FileSize(Probe(c.file).c_str()) / 2048);
    EXPECT_EQ(ftello(probe.file), std::min<int64_t>(65536, FileSize(Probe(c.file).c_str())))
        << "the probe keeps the file open";
    ReleaseIsoProbe(&probe);
    EXPECT_EQ(probe.file, nullptr);
  }
}

// The blocks of plain.iso as raw sectors of the given layout.
Bytes RawForm(int blockSize, int mode) {
  Bytes iso = ReadFileBytes(Probe("plain.iso"));
  Bytes out;
  for (size_t k = 0; k < iso.size() / 2048; k++) {
    Bytes sector(2352, 0);
    BuildSectorHead(sector.data(), uint32_t(k), mode);
    size_t at = mode == 1 ? 16 : 24;
    if (mode == 2) sector[18] = sector[22] = 0x08;  // subheader: form 1 data
    memcpy(&sector[at], &iso[k * 2048], 2048);
    if (mode == 1) FillMode1Tail(sector.data());
    if (blockSize == 2336)
      out.insert(out.end(), sector.begin() + 16, sector.end());
    else
      out.insert(out.end(), sector.begin(), sector.end());
  }
  return out;
}

TEST(IsoProbe, RawAndXaForms) {
  struct {
    int blockSize, mode;
  } forms[] = {{2352, 1}, {2352, 2}, {2336, 1}, {2336, 2}};
  TempDir dir;
  for (const auto& f : forms) {
    Bytes raw = RawForm(f.blockSize, f.mode);
    std::string path = dir.File("raw");
    WriteFileBytes(path, raw);
    IsoProbe probe;
    ASSERT_EQ(ProbeIsoImage(path.c_str(), &probe), 1) << f.blockSize << "/" << f.mode;
    EXPECT_EQ(probe.blockSize, f.blockSize);
    EXPECT_EQ(probe.sectorMode, f.mode) << f.blockSize;
    EXPECT_STREQ(probe.volumeId, "TESTVOL");
    EXPECT_EQ(probe.startSector, 0);
    EXPECT_EQ(size_t(probe.volumeSize), raw.size() / size_t(f.blockSize));
    ReleaseIsoProbe(&probe);
  }
  // A 2352-byte image whose first sector header has no mode of 1 or 2 takes
  // the mode of where "CD001" stands.
  Bytes mode2 = RawForm(2352, 2);
  mode2[15] = 0;
  IsoProbe probe;
  ASSERT_EQ(ProbeIsoBytes(mode2.data(), mode2.size(), int64_t(mode2.size()), &probe), 1);
  EXPECT_EQ(probe.sectorMode, 2);
}

// Descriptor blocks for hand-made cases: block k's first byte is types[k - 16].
Bytes Descriptors(const std::vector<int>& types) {
  Bytes b(size_t(16 + types.size()) * 2048, 0);
  for (size_t i = 0; i < types.size(); i++) b[(16 + i) * 2048] = uint8_t(types[i]);
  memcpy(&b[16 * 2048 + 1], "CD001", 5);
  memset(&b[16 * 2048 + 40], ' ', 32);
  return b;
}

void SetPathTables(Bytes* b, uint32_t l, uint32_t optionalL, uint32_t m, uint32_t optionalM) {
  size_t pvd = 16 * 2048;
  PutLE(b, pvd + 140, l, 4);
  PutLE(b, pvd + 144, optionalL, 4);
  for (int i = 0; i < 4; i++) {
    (*b)[pvd + 148 + i] = uint8_t(m >> (24 - 8 * i));
    (*b)[pvd + 152 + i] = uint8_t(optionalM >> (24 - 8 * i));
  }
}

TEST(IsoProbe, StartSectorOfLaterSessions) {
  struct {
    const char* name;
    std::vector<int> types;     // blocks 16, 17, ...
    uint32_t l, optL, m, optM;  // path table sectors
    uint32_t bootCatalogue;     // block 17's pointer when it is a boot record
    uint32_t directoryExtent;   // byte 2 of a directory block (type 34)
    int start;
  } cases[] = {
      {"path table in block 19", {1, 2, 255, 1}, 20000, 0, 20000, 0, 0, 0, 19981},
      {"lowest of the four tables", {1, 255, 1}, 30000, 20018, 20100, 20200, 0, 0, 20000},
      {"M table of 0 counts", {1, 255, 1}, 30000, 0, 0, 0, 0, 0, -18},
      {"boot catalogue lower than the tables", {1, 0, 255, 0, 1}, 25, 0, 25, 0, 20, 0, 0},
      {"directory first", {1, 255, 0, 34, 1}, 5000, 0, 5000, 0, 0, 4019, 4000},
      {"no terminator", {1, 1, 1}, 20000, 0, 20000, 0, 0, 0, 0},
      {"nothing after the terminator", {1, 255, 0, 0}, 20000, 0, 20000, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Bytes b = Descriptors(c.types);
    SetPathTables(&b, c.l, c.optL, c.m, c.optM);
    if (c.types[1] == 0) PutLE(&b, 17 * 2048 + 71, c.bootCatalogue, 4);
    for (size_t i = 0; i < c.types.size(); i++)
      if (c.types[i] == 34) PutLE(&b, (16 + i) * 2048 + 2, c.directoryExtent, 4);
    IsoProbe probe;
    ASSERT_EQ(ProbeIsoBytes(b.data(), b.size(), int64_t(b.size()), &probe), 1) << c.name;
    EXPECT_EQ(probe.startSector, c.start) << c.name;
  }
}

TEST(IsoProbe, VolumeIdAndSize) {
  Bytes b = Descriptors({1, 255});
  memcpy(&b[16 * 2048 + 40], "GAMES1", 6);
  PutLE(&b, 16 * 2048 + 80, 123456, 4);
  IsoProbe probe;
  ASSERT_EQ(ProbeIsoBytes(b.data(), b.size(), int64_t(b.size()), &probe), 1);
  EXPECT_STREQ(probe.volumeId, "GAMES1");
  EXPECT_EQ(probe.volumeSize, 18);
  ASSERT_EQ(ProbeIsoBytes(b.data(), b.size(), -1, &probe), 1);
  EXPECT_EQ(probe.volumeSize, 123456) << "the volume space size when the file cannot be measured";
  memset(&b[16 * 2048 + 40], ' ', 32);
  ASSERT_EQ(ProbeIsoBytes(b.data(), b.size(), -1, &probe), 1);
  EXPECT_STREQ(probe.volumeId, " ");
}

TEST(IsoProbe, NotAVolume) {
  TempDir dir;
  Bytes plain = ReadFileBytes(Probe("plain.iso"));
  IsoProbe probe;
  const Bytes cases[] = {
      Bytes(),                                      // empty
      Bytes(plain.begin(), plain.begin() + 32772),  // "CD001" cut short
      ReadFileBytes(Probe("s16.wav")),              // something else
      Bytes(70000, 0),
  };
  for (const Bytes& c : cases) {
    WriteFileBytes(dir.File("x"), c);
    EXPECT_EQ(ProbeIsoImage(dir.File("x").c_str(), &probe), 0) << c.size();
    EXPECT_EQ(probe.file, nullptr);
  }
  EXPECT_EQ(ProbeIsoImage(dir.File("missing").c_str(), &probe), 0);
  Bytes justEnough(plain.begin(), plain.begin() + 32774);  // "CD001" whole, the rest of sector 16 missing
  ASSERT_EQ(ProbeIsoBytes(justEnough.data(), justEnough.size(), int64_t(justEnough.size()), &probe), 1);
  EXPECT_EQ(probe.startSector, 0);
}

// ---------------------------------------------------------------- WAV

struct WavCase {
  const char* file;
  uint32_t byteRate, dataSize;
  uint16_t channels, blockAlign, bits;
  long dataStart;  // file position after the probe
};

TEST(WavProbe, RealFiles) {
  const WavCase cases[] = {
      {"s16.wav", 176400, 17640, 2, 4, 16, 44},
      {"list.wav", 176400, 17640, 2, 4, 16, 44 + 34},       // a LIST chunk of 26 bytes
      {"odd.wav", 176400, 17640, 2, 4, 16, 44 + 8 + 26},    // 25 bytes and the pad byte
      {"float.wav", 352800, 17640, 2, 8, 32, 38 + 12 + 8},  // fmt of 18 bytes, a fact chunk
  };
  for (const WavCase& c : cases) {
    WavInfo info;
    std::string path = Probe(c.file);
    ASSERT_EQ(ProbeWavFile(path.c_str(), &info), 1) << c.file;
    EXPECT_EQ(info.byteRate, c.byteRate) << c.file;
    EXPECT_EQ(info.dataSize, c.dataSize) << c.file;
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.sampleRate, 44100u);
    EXPECT_EQ(info.blockAlign, c.blockAlign);
    EXPECT_EQ(info.bitsPerSample, c.bits);
    EXPECT_EQ(int64_t(info.fileSize), FileSize(path.c_str()));
    EXPECT_EQ(ftell(info.file), c.dataStart) << c.file;
    CloseWavProbe(&info);
  }
}

TEST(WavProbe, Refusals) {
  TempDir dir;
  Bytes good = ReadFileBytes(Probe("s16.wav"));
  auto edited = [&](size_t at, const char* bytes, size_t n) {
    Bytes b = good;
    memcpy(&b[at], bytes, n);
    return b;
  };
  Bytes zeroRate = good;
  PutLE(&zeroRate, 28, 0, 4);
  Bytes odd = ReadFileBytes(Probe("odd.wav"));
  Bytes hugeChunk = odd;
  PutLE(&hugeChunk, 40, 0x7FFFFFF0, 4);  // the junk chunk runs past the end
  Bytes shortData(good.begin(), good.end() - 1);
  const std::pair<const char*, Bytes> cases[] = {
      {"not RIFF", edited(0, "RIFX", 4)},
      {"not WAVE", edited(8, "AVI ", 4)},
      {"no fmt first", edited(12, "LIST", 4)},
      {"byte rate 0", zeroRate},
      {"chunk past the end", hugeChunk},
      {"data cut short", shortData},
      {"no data chunk", Bytes(good.begin(), good.begin() + 36)},
      {"short header", Bytes(good.begin(), good.begin() + 20)},
  };
  for (const auto& [name, bytes] : cases) {
    WriteFileBytes(dir.File("x.wav"), bytes);
    WavInfo info;
    EXPECT_EQ(ProbeWavFile(dir.File("x.wav").c_str(), &info), 0) << name;
    EXPECT_EQ(info.file, nullptr) << name;
  }
}

// ---------------------------------------------------------------- MP3

TEST(Mp3Probe, RealFiles) {
  Mp3Info info;
  ASSERT_EQ(ProbeMp3File(Probe("stereo128.mp3").c_str(), &info), 1);
  EXPECT_EQ(info.version, 0);
  EXPECT_EQ(info.layer, 2);
  EXPECT_EQ(info.bitrate, 128u);
  EXPECT_EQ(info.sampleRate, 44100u);
  EXPECT_EQ(info.stereo, 1);
  EXPECT_EQ(int64_t(info.fileSize), FileSize(Probe("stereo128.mp3").c_str()));
  EXPECT_EQ(ftell(info.file), 0);
  CloseMp3Probe(&info);
  ASSERT_EQ(ProbeMp3File(Probe("mono128.mp3").c_str(), &info), 1);
  EXPECT_EQ(info.bitrate, 64u) << "halved for a single channel";
  EXPECT_EQ(info.stereo, 0);
  CloseMp3Probe(&info);
  ASSERT_EQ(ProbeMp3File(Probe("tagged.mp3").c_str(), &info), 1) << "an ID3v2 tag before the first frame";
  EXPECT_EQ(info.bitrate, 128u);
  EXPECT_EQ(ftell(info.file), 0) << "the whole file, tag included, is what gets wrapped";
  CloseMp3Probe(&info);
  EXPECT_EQ(ProbeMp3File(Probe("s16.wav").c_str(), &info), 0);
}

// ID3v2 tags in front of the first frame: skipped by their syncsafe size
// (and footer); a tag that is malformed or runs past the end is refused.
TEST(Mp3Probe, Id3v2Tags) {
  const Bytes frame = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};  // MPEG-1 Layer III, 128 kbit/s, 44.1 kHz
  auto tag = [](uint8_t flags, Bytes size, size_t body) {
    Bytes t = {'I', 'D', '3', 4, 0, flags};
    t.insert(t.end(), size.begin(), size.end());
    t.resize(t.size() + body, 0);
    return t;
  };
  auto join = [&](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  struct {
    const char* name;
    Bytes file;
    int ok;
  } cases[] = {
      {"plain tag", join({tag(0, {0, 0, 1, 0}, 128), frame}), 1},
      {"footer", join({tag(0x10, {0, 0, 0, 20}, 30), frame}), 1},
      {"two tags", join({tag(0, {0, 0, 0, 5}, 5), tag(0, {0, 0, 0, 0}, 0), frame}), 1},
      {"size past the end", join({tag(0, {0, 0, 8, 0}, 16), frame}), 0},
      {"not syncsafe", join({tag(0, {0, 0, 0x80, 0}, 128), frame}), 0},
      {"no frame after it", join({tag(0, {0, 0, 0, 4}, 4), Bytes(8, 0)}), 0},
  };
  for (const auto& c : cases) {
    FILE* f = tmpfile();
    fwrite(c.file.data(), 1, c.file.size(), f);
    Mp3Info info{};
    EXPECT_EQ(ProbeMp3Stream(f, &info), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(ftell(f), 0) << c.name;
    }
    fclose(f);
  }
}

TEST(Mp3Probe, FrameHeaders) {
  struct {
    uint32_t header;
    int ok, version, layer;
    uint32_t bitrate, sampleRate;
    int stereo, padding;
  } cases[] = {
      {0xFFFB9064, 1, 0, 2, 128, 44100, 1, 2}, {0xFFFB90C4, 1, 0, 2, 64, 44100, 0, 2},
      {0xFFFB9264, 1, 0, 2, 128, 44100, 1, 1},                                          // padding bit
      {0xFFFBE464, 1, 0, 2, 320, 48000, 1, 2}, {0xFFF38064, 1, 1, 2, 64, 22050, 1, 2},  // MPEG-2
      {0xFFE38864, 1, 2, 2, 64, 8000, 1, 2},                                            // MPEG-2.5
      {0xFFEB9064, 0, -1, 2, 0, 0, 1, 2},     // reserved version: no bit rate
      {0xFFFB0064, 0, 0, 2, 0, 44100, 1, 2},  // free format
      {0xFFFBF064, 0, 0, 2, 0, 44100, 1, 2},  // bit-rate index 15
      {0xFFFD9064, 0, 0, 1, 0, 0, 0, 0},      // Layer II
      {0xFFF99064, 0, 0, -1, 0, 0, 0, 0},     // layer bits 00
      {0x49443303, 0, 0, 0, 0, 0, 0, 0},      // "ID3"
  };
  for (const auto& c : cases) {
    Mp3Info info{};
    EXPECT_EQ(ParseMp3Header(c.header, &info), c.ok) << std::hex << c.header;
    if (c.layer != 0 || c.ok) {
      EXPECT_EQ(info.version, c.version) << std::hex << c.header;
      EXPECT_EQ(info.layer, c.layer) << std::hex << c.header;
    }
    if (c.layer == 2) {
      EXPECT_EQ(info.bitrate, c.bitrate) << std::hex << c.header;
      EXPECT_EQ(info.sampleRate, c.sampleRate) << std::hex << c.header;
      EXPECT_EQ(info.stereo, c.stereo);
      EXPECT_EQ(info.padding, c.padding);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- MP3 length

// lame's files of 1.3 s (57330 samples at 44.1 kHz): with the LAME tag the
// count is exact; without it the decoder plays every frame, the encoder's
// delay and padding included. Either way the count is what libmpg123 gives.
TEST(Mp3Length, CountsWhatTheDecoderPlays) {
  struct Case {
    const char* name;
    bool tag;
  };
  const Case cases[] = {{"len_cbr.mp3", true}, {"len_cbr_notag.mp3", false},
                        {"len_vbr.mp3", true}, {"len_vbr_notag.mp3", false},
                        {"len_abr.mp3", true}, {"len_abr_notag.mp3", false}};
  for (const Case& c : cases) {
    Mp3Length length;
    ASSERT_EQ(MeasureMp3File(Probe(c.name).c_str(), &length), 1) << c.name;
    EXPECT_EQ(length.infoFrame, c.tag) << c.name;
    EXPECT_EQ(length.lameTag, c.tag) << c.name;
    EXPECT_EQ(length.samplesPerFrame, 1152u) << c.name;
    if (c.tag) {
      EXPECT_EQ(length.samples, 57330u) << c.name;
      EXPECT_GT(length.encoderDelay, 0u) << c.name;
    } else {
      EXPECT_EQ(length.samples, uint64_t(length.frames) * 1152) << c.name;
      EXPECT_GE(length.samples, 57330u) << c.name;
    }
    FILE* f = fopen(Probe(c.name).c_str(), "rb");
    int64_t decoded = DecodeMp3ToCdAudio(f, FileSize(Probe(c.name).c_str()), INT64_MAX,
                                         [](const uint8_t*, size_t) { return true; });
    fclose(f);
    EXPECT_EQ(decoded, int64_t(length.samples) * 4) << c.name;
    EXPECT_EQ(Mp3CdSectors(length), (int64_t(length.samples) + 587) / 588) << c.name;
  }
}

// A sheet's MP3 file read in stretches, as a sheet cut into tracks reads
// it: each stretch is the same slice of the whole decoded audio, whether it
// follows the last one, skips ahead, goes back behind it, or lies past the end.
TEST(Mp3Length, SheetStretchesAreSlicesOfTheWholeAudio) {
  const std::string path = Probe("len_vbr.mp3");
  Bytes whole;
  auto keep = [](Bytes* to) {
    return [to](const uint8_t* p, size_t n) {
      to->insert(to->end(), p, p + n);
      return true;
    };
  };
  ASSERT_EQ(SheetAudioReader().Read(path, kCodingMp3, 0, INT64_MAX, keep(&whole)), 57330 * 4);
  SheetAudioReader reader;
  const struct {
    int64_t from, bytes;
  } stretches[] = {{0, 70000}, {70000, 2352}, {100000, 50000}, {4, 9000}, {229000, 10000}, {300000, 10}};
  for (const auto& s : stretches) {
    Bytes got;
    const int64_t end = std::min<int64_t>(s.from + s.bytes, int64_t(whole.size()));
    ASSERT_EQ(reader.Read(path, kCodingMp3, s.from, s.bytes, keep(&got)), std::max<int64_t>(end - s.from, 0))
        << s.from;
    EXPECT_TRUE(got == Bytes(whole.begin() + std::min<int64_t>(s.from, end), whole.begin() + end)) << s.from;
  }
  EXPECT_EQ(reader.Read(path, kCodingMp3, 0, 100, [](const uint8_t*, size_t) { return false; }), -1)
      << "a refusing sink fails the stretch";
  Bytes again;
  EXPECT_EQ(reader.Read(path, kCodingMp3, 0, 4000, keep(&again)), 4000) << "and the next starts afresh";
  EXPECT_TRUE(again == Bytes(whole.begin(), whole.begin() + 4000));
}

// MPEG-2 at 22.05 kHz, single channel: frames of 576 samples, counted as
// they sound at 44.1 kHz.
TEST(Mp3Length, LowerSampleRate) {
  Mp3Length length;
  ASSERT_EQ(MeasureMp3File(Probe("len_mpeg2.mp3").c_str(), &length), 1);
  EXPECT_EQ(length.samplesPerFrame, 576u);
  EXPECT_EQ(length.sampleRate, 22050u);
  EXPECT_EQ(length.samples, 28665u);
  EXPECT_EQ(Mp3CdSectors(length), 98) << "57330 samples at 44.1 kHz";
}

// What surrounds the frames: tags in front and behind, bytes of damage
// between frames (the walk finds the next frame), a last frame cut short.
TEST(Mp3Length, TagsDamageAndCutFrames) {
  TempDir dir;
  Bytes cbr = ReadFileBytes(Probe("len_cbr_notag.mp3"));
  Mp3Length plain;
  ASSERT_EQ(MeasureMp3File(Probe("len_cbr_notag.mp3").c_str(), &plain), 1);
  Bytes id3v2 = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 5, 1, 2, 3, 4, 5};
  Bytes id3v1(128, ' ');
  id3v1[0] = 'T', id3v1[1] = 'A', id3v1[2] = 'G';
  auto with = [](Bytes a, const Bytes& b) { return a.insert(a.end(), b.begin(), b.end()), a; };
  Bytes damaged = cbr;
  damaged.insert(damaged.begin() + 418 * 5, 300, 0x55);  // inside the sixth frame or between two
  struct Case {
    const char* name;
    Bytes bytes;
    int ok;
    int64_t frames;  // -1: the plain file's count, -2: one less
  };
  const Case cases[] = {
      {"ID3v2 in front", with(id3v2, cbr), 1, -1},
      {"ID3v1 behind", with(cbr, id3v1), 1, -1},
      {"last frame cut short", Bytes(cbr.begin(), cbr.end() - 100), 1, -2},
      {"damage in the middle", damaged, 1, -2},
      {"no frame at all", Bytes(4000, 0x55), 0, 0},
      {"empty", Bytes(), 0, 0},
  };
  for (const Case& c : cases) {
    WriteFileBytes(dir.File("x.mp3"), c.bytes);
    Mp3Length length;
    ASSERT_EQ(MeasureMp3File(dir.File("x.mp3").c_str(), &length), c.ok) << c.name;
    if (c.frames == -1) {
      EXPECT_EQ(length.frames, plain.frames) << c.name;
    } else if (c.frames == -2) {
      EXPECT_LE(length.frames, plain.frames - 1) << c.name;
      EXPECT_GE(length.frames, plain.frames - 2) << c.name;
    }
  }
}
