// Coded audio of disc sheets (see sheet_audio.h).
#include "sheet_audio.h"

#include <cstdio>

#include "byte_io.h"
#include "flac_decoding.h"
#include "mp3_decoding.h"
#include "sheet_files.h"

namespace {

// MP3 cannot be sought to a sample exactly (the bit reservoir reaches back
// into earlier frames): decoded from the start, the audio before `from`
// passed over.
int64_t DecodeMp3Stretch(const std::string& path, int64_t from, int64_t bytes,
                         const std::function<bool(const uint8_t*, size_t)>& sink) {
  int fd = OpenRegularForReading(path.c_str());
  if (fd < 0) return -1;
  FILE* in = fdopen(fd, "rb");
  if (!in) return -1;
  int64_t skip = from;
  int64_t got =
      DecodeMp3ToCdAudio(in, FileSize(path.c_str()), from + bytes, [&](const uint8_t* pcm, size_t n) {
        if (skip >= int64_t(n)) {
          skip -= int64_t(n);
          return true;
        }
        const uint8_t* p = pcm + skip;
        size_t left = n - size_t(skip);
        skip = 0;
        return sink(p, left);
      });
  fclose(in);
  return got < 0 ? -1 : got > from ? got - from : 0;
}

}  // namespace

int64_t DecodeSheetAudio(const std::string& path, int coding, int64_t from, int64_t bytes,
                         const std::function<bool(const uint8_t*, size_t)>& sink) {
  if (coding == kCodingFlac) return DecodeFlacToCdAudio(path.c_str(), from, bytes, sink);
  if (coding == kCodingMp3) return DecodeMp3Stretch(path, from, bytes, sink);
  return -1;
}
