// Ogg Vorbis lengths from page headers (see ogg_length.h).
//
// Format notes (RFC 3533, section 6): a page is "OggS", version 0, a flags
// byte (0x02: the first page of a logical stream), the 64-bit granule
// position, the 32-bit stream serial number, sequence number and CRC, the
// count of segments and their lengths (each up to 255), then the body.
// A granule position of all ones marks a page on which no packet ends.
#include "ogg_length.h"

#include <cstring>
#include <vector>

#include "byte_io.h"

namespace {

constexpr size_t kPageHeadBytes = 27;
constexpr size_t kMaxStreams = 64;             // far more than any audio file multiplexes
constexpr uint64_t kNoGranule = ~uint64_t(0);  // no packet ends on the page
constexpr uint8_t kFirstPage = 0x02;
constexpr uint8_t kLastPage = 0x04;
// The identification header: packet type 1, "vorbis", version (32 bits),
// channels (8 bits), sample rate (32 bits), ...
constexpr size_t kIdHeadBytes = 16;

struct LogicalStream {
  uint32_t serial;
  uint64_t lastGranule;  // 0 until a page of audio ends a packet
  bool ended;            // its last page was seen (a chained file may use the serial again)
};

// The channels and rate of a Vorbis identification header; false when the
// packet is none (another codec's stream, or a damaged one).
bool VorbisIdHeader(const uint8_t* p, size_t n, int* channels, uint32_t* rate) {
  if (n < kIdHeadBytes || p[0] != 1 || memcmp(p + 1, "vorbis", 6) != 0 || GetU32LE(p + 7) != 0) return false;
  *channels = p[11];
  *rate = uint32_t(GetU32LE(p + 12));
  return *channels > 0 && *rate > 0;
}

}  // namespace

int MeasureOggStream(FILE* file, OggLength* length) {
  *length = OggLength{};
  std::vector<LogicalStream> streams;
  bool agree = true;
  int64_t at = 0;
  uint8_t head[kPageHeadBytes];
  uint8_t lacing[255];
  while (fseeko(file, at, SEEK_SET) == 0 && fread(head, 1, sizeof head, file) == sizeof head) {
    if (memcmp(head, "OggS", 4) != 0 || head[4] != 0) {
      if (at == 0) return 0;
      break;  // bytes after the last page (a tag some tools append) end the audio
    }
    const uint8_t flags = head[5];
    const uint64_t granule = GetU64LE(head + 6);
    const uint32_t serial = uint32_t(GetU32LE(head + 14));
    const size_t segments = head[26];
    if (fread(lacing, 1, segments, file) != segments) break;  // a page cut short ends the file
    int64_t body = 0;
    for (size_t i = 0; i < segments; i++) body += lacing[i];
    LogicalStream* s = nullptr;
    for (size_t k = streams.size(); k-- > 0 && !s;)
      if (streams[k].serial == serial) s = &streams[k];
    if (flags & kFirstPage) {
      if ((s && !s->ended) || streams.size() == kMaxStreams) return 0;
      uint8_t id[kIdHeadBytes];
      const size_t want = size_t(body < int64_t(sizeof id) ? body : int64_t(sizeof id));
      int channels;
      uint32_t rate;
      if (fread(id, 1, want, file) != want || !VorbisIdHeader(id, want, &channels, &rate)) return 0;
      if (streams.empty()) {
        length->channels = channels;
        length->sampleRate = rate;
      } else if (channels != length->channels || rate != length->sampleRate) {
        agree = false;
      }
      streams.push_back({serial, 0, (flags & kLastPage) != 0});
    } else if (s && !s->ended) {
      if (granule != kNoGranule) s->lastGranule = granule;
      s->ended = (flags & kLastPage) != 0;
    }
    at += int64_t(kPageHeadBytes + segments) + body;
  }
  uint64_t total = 0;  // chained streams play one after the other
  for (const LogicalStream& s : streams) total += s.lastGranule;
  if (streams.empty() || total == 0) return 0;
  if (!agree) length->channels = 0, length->sampleRate = 0;
  length->samples = total;
  return 1;
}

int MeasureOggFile(const char* path, OggLength* length) {
  int fd = OpenRegularForReading(path);
  if (fd < 0) return 0;
  FILE* f = fdopen(fd, "rb");
  if (!f) return 0;
  int ok = MeasureOggStream(f, length);
  fclose(f);
  return ok;
}
