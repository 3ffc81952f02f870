// MP3 probe: the first frame header (ISO/IEC 11172-3 and 13818-3, MPEG 2.5),
// which stands at the file's first byte or right after the ID3v2 tags that
// most files begin with (id3.org, ID3v2.4 structure: "ID3", version, flags,
// a 28-bit syncsafe size, a 10-byte footer when flag 0x10 is set). Only
// Layer III is accepted; the bit rate is that of the first frame.
#include "byte_io.h"
#include "mp3_tables.h"
#include "track_probes.h"

int ParseMp3Header(uint32_t h, Mp3Info* info) {
  if ((h & 0xFFE00000u) != 0xFFE00000u) return 0;
  static const int versions[4] = {2, -1, 1, 0};
  static const int layers[4] = {-1, 2, 1, 0};
  uint32_t versionBits = (h >> 19) & 3;
  info->version = versions[versionBits];
  info->layer = layers[(h >> 17) & 3];
  if (info->layer != 2) return 0;
  info->bitrate = kMp3Bitrates[versionBits][(h >> 12) & 15];
  info->sampleRate = kMp3SampleRates[versionBits][(h >> 10) & 3];
  info->stereo = ((h >> 6) & 3) == 3 ? 0 : 1;
  info->padding = (h >> 9) & 1 ? 1 : 2;
  if (!info->stereo) info->bitrate /= 2;
  return info->bitrate != 0;
}

int SkipId3v2Tags(FILE* file, int64_t size) {
  for (int tags = 0; tags < 8; tags++) {  // files seen carry one; a few more are tolerated
    int64_t at = ftello(file);
    uint8_t h[10];
    if (fread(h, 1, sizeof h, file) != sizeof h || h[0] != 'I' || h[1] != 'D' || h[2] != '3')
      return fseeko(file, at, SEEK_SET) == 0;
    if (h[3] == 0xFF || h[4] == 0xFF || ((h[6] | h[7] | h[8] | h[9]) & 0x80)) return 0;
    int64_t body = (int64_t(h[6]) << 21) | (int64_t(h[7]) << 14) | (int64_t(h[8]) << 7) | h[9];
    int64_t end = at + 10 + body + ((h[5] & 0x10) ? 10 : 0);
    if (end > size || fseeko(file, end, SEEK_SET) != 0) return 0;
  }
  return 1;
}

int ProbeMp3Stream(FILE* file, Mp3Info* info) {
  int64_t size = 0;
  if (fseeko(file, 0, SEEK_END) == 0) size = ftello(file);
  if (size > int64_t(UINT32_MAX) || fseeko(file, 0, SEEK_SET) != 0) return 0;  // sizes are 32-bit
  info->fileSize = uint32_t(size);
  uint32_t header;
  return SkipId3v2Tags(file, size) && ReadU32BE(file, &header) && ParseMp3Header(header, info) &&
         fseeko(file, 0, SEEK_SET) == 0;
}

int ProbeMp3File(const char* path, Mp3Info* info) {
  info->path = path;
  info->file = IsRegularFile(path) ? fopen(path, "rb") : nullptr;
  if (!info->file) return 0;
  if (!ProbeMp3Stream(info->file, info)) {
    fclose(info->file);
    info->file = nullptr;
    return 0;
  }
  return 1;
}

int CloseMp3Probe(Mp3Info* info) {
  if (info->file) fclose(info->file);
  info->file = nullptr;
  return 1;
}
