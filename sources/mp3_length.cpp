// MP3 playing length (see mp3_length.h). Format notes:
// - A Layer III frame is 144000 x kbit/s / Hz bytes for MPEG-1 and 72000 x
//   kbit/s / Hz for MPEG-2 and 2.5, plus one when the padding bit is set.
//   Bit-rate index 0 (free format) gives no length: such files are refused.
// - The Xing/Info frame is a frame of silence whose data, right after the
//   side information (32 or 17 bytes for MPEG-1 stereo/mono, 17 or 9 for
//   MPEG-2), begins "Xing" or "Info", a 32-bit flag word and the fields the
//   flags announce (frames 4, bytes 4, table of contents 100, quality 4).
//   The LAME tag follows: a 9-byte encoder name, then 12 bytes, then the
//   delay and padding as two 12-bit numbers in 3 bytes.
#include "mp3_length.h"

#include <cstring>
#include <vector>

#include "byte_io.h"
#include "mp3_tables.h"
#include "track_probes.h"

namespace {

// The bits every frame of one stream shares: sync, version, layer and
// sampling frequency.
constexpr uint32_t kStreamBits = 0xFFFE0C00u;
// How far past a damaged frame the walk looks for the next one.
constexpr int64_t kResyncReach = 65536;

struct Frame {
  uint32_t bytes;
  uint32_t sampleRate;
  bool mpeg1;
  bool mono;
};

// A Layer III header with a known bit rate and sample rate.
bool ParseFrame(uint32_t h, Frame* f) {
  if ((h & 0xFFE00000u) != 0xFFE00000u || ((h >> 17) & 3) != 1) return false;
  uint32_t version = (h >> 19) & 3;
  uint32_t kbits = kMp3Bitrates[version][(h >> 12) & 15];
  f->sampleRate = kMp3SampleRates[version][(h >> 10) & 3];
  if (kbits == 0 || f->sampleRate == 0) return false;
  f->mpeg1 = version == 3;
  f->mono = ((h >> 6) & 3) == 3;
  f->bytes = (f->mpeg1 ? 144000 : 72000) * kbits / f->sampleRate + ((h >> 9) & 1);
  return true;
}

// The file read forward through a buffer of its own: a frame header costs
// no system call.
class ForwardReader {
 public:
  ForwardReader(FILE* file, int64_t size) : file_(file), size_(size), buffer_(1 << 18) {}
  int64_t size() const { return size_; }
  // The `n` bytes at `at`, or null when they are not all in the file.
  const uint8_t* At(int64_t at, size_t n) {
    if (at < 0 || at + int64_t(n) > size_) return nullptr;
    if (at < start_ || at + int64_t(n) > start_ + int64_t(held_)) {
      if (fseeko(file_, at, SEEK_SET) != 0) return nullptr;
      start_ = at;
      held_ = fread(buffer_.data(), 1, buffer_.size(), file_);
      if (int64_t(held_) < int64_t(n)) return nullptr;
    }
    return buffer_.data() + (at - start_);
  }

 private:
  FILE* file_;
  int64_t size_;
  std::vector<uint8_t> buffer_;
  int64_t start_ = 0;
  size_t held_ = 0;
};

uint32_t Be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Reads the Xing/Info header and the LAME tag of the first frame, when it
// is one. The frame's bytes are all in `frame`.
void ReadInfoFrame(const uint8_t* frame, const Frame& f, Mp3Length* length) {
  uint32_t at = 4 + (f.mpeg1 ? (f.mono ? 17 : 32) : (f.mono ? 9 : 17));
  if (at + 8 > f.bytes) return;
  if (memcmp(frame + at, "Xing", 4) != 0 && memcmp(frame + at, "Info", 4) != 0) return;
  length->infoFrame = true;
  uint32_t flags = Be32(frame + at + 4);
  at += 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
  if (at + 24 > f.bytes) return;
  // Encoders that write the tag: LAME itself and libavformat/libavcodec.
  const uint8_t* tag = frame + at;
  if (memcmp(tag, "LAME", 4) != 0 && memcmp(tag, "Lavf", 4) != 0 && memcmp(tag, "Lavc", 4) != 0) return;
  const uint8_t* gap = tag + 21;
  length->lameTag = true;
  length->encoderDelay = uint32_t(gap[0]) << 4 | gap[1] >> 4;
  length->encoderPadding = uint32_t(gap[1] & 15) << 8 | gap[2];
}

// The next position at or after `at` where a frame of this stream begins
// and the frame after it does too (or the file ends there); -1 for none.
int64_t Resync(ForwardReader* in, int64_t at, uint32_t streamBits) {
  for (int64_t end = at + kResyncReach; at < end; at++) {
    const uint8_t* p = in->At(at, 4);
    if (!p) return -1;
    Frame f;
    uint32_t h = Be32(p);
    if ((h & kStreamBits) != streamBits || !ParseFrame(h, &f)) continue;
    int64_t next = at + f.bytes;
    if (next == in->size()) return at;
    const uint8_t* q = in->At(next, 4);
    Frame g;
    if (q && (Be32(q) & kStreamBits) == streamBits && ParseFrame(Be32(q), &g)) return at;
  }
  return -1;
}

// Trailing tags end the audio: ID3v1 ("TAG"), APE ("APETAGEX"), Lyrics3.
bool TrailingTag(ForwardReader* in, int64_t at) {
  const uint8_t* p = in->At(at, 3);
  if (p && memcmp(p, "TAG", 3) == 0) return true;
  p = in->At(at, 8);
  return p && (memcmp(p, "APETAGEX", 8) == 0 || memcmp(p, "LYRICSBE", 8) == 0);
}

}  // namespace

int MeasureMp3Stream(FILE* file, Mp3Length* length) {
  *length = Mp3Length{};
  if (fseeko(file, 0, SEEK_END) != 0) return 0;
  int64_t size = ftello(file);
  if (size <= 0 || fseeko(file, 0, SEEK_SET) != 0 || !SkipId3v2Tags(file, size)) return 0;
  int64_t at = ftello(file);
  ForwardReader in(file, size);
  uint32_t streamBits = 0;
  bool first = true;
  while (at < size) {
    const uint8_t* p = in.At(at, 4);
    Frame f;
    bool ok = p && ParseFrame(Be32(p), &f) && (first || (Be32(p) & kStreamBits) == streamBits);
    if (!ok) {
      if (first || TrailingTag(&in, at)) break;
      at = Resync(&in, at + 1, streamBits);
      if (at < 0) break;
      continue;
    }
    const uint8_t* frame = in.At(at, f.bytes);
    if (!frame) break;  // a frame cut short at the end is not decoded
    if (first) {
      streamBits = Be32(p) & kStreamBits;
      length->sampleRate = f.sampleRate;
      length->samplesPerFrame = f.mpeg1 ? 1152 : 576;
      ReadInfoFrame(frame, f, length);
      first = false;
      if (!length->infoFrame) length->frames++;
    } else {
      length->frames++;
    }
    at += f.bytes;
  }
  if (length->frames == 0) return 0;
  uint64_t coded = uint64_t(length->frames) * length->samplesPerFrame;
  uint64_t trimmed = uint64_t(length->encoderDelay) + length->encoderPadding;
  length->samples = coded > trimmed ? coded - trimmed : 0;
  return 1;
}

int MeasureMp3File(const char* path, Mp3Length* length) {
  FILE* file = IsRegularFile(path) ? fopen(path, "rb") : nullptr;
  if (!file) return 0;
  int ok = MeasureMp3Stream(file, length);
  fclose(file);
  return ok;
}

int64_t Mp3CdSectors(const Mp3Length& length) {
  if (length.sampleRate == 0) return 0;
  constexpr uint64_t kCdRate = 44100, kSamplesPerSector = kCdRate / 75;
  uint64_t cdSamples = (length.samples * kCdRate + length.sampleRate - 1) / length.sampleRate;
  return int64_t((cdSamples + kSamplesPerSector - 1) / kSamplesPerSector);
}
