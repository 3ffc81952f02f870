// MP3 data to CD audio (see mp3_decoding.h), fed to libmpg123 piece by piece.
#include "mp3_decoding.h"

#include <mpg123.h>

#include <memory>
#include <vector>

namespace {

struct HandleCloser {
  void operator()(mpg123_handle* h) const {
    mpg123_close(h);
    mpg123_delete(h);
  }
};

std::unique_ptr<mpg123_handle, HandleCloser> OpenCdAudioDecoder() {
  int error = MPG123_OK;
  std::unique_ptr<mpg123_handle, HandleCloser> h(mpg123_new(nullptr, &error));
  if (!h || error != MPG123_OK) return nullptr;
  // Every file comes out as CD audio: mono doubled, other rates converted.
  mpg123_param(h.get(), MPG123_FLAGS, MPG123_FORCE_STEREO | MPG123_QUIET, 0);
  mpg123_param(h.get(), MPG123_FORCE_RATE, 44100, 0);
  mpg123_format_none(h.get());
  if (mpg123_format(h.get(), 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK) return nullptr;
  if (mpg123_open_feed(h.get()) != MPG123_OK) return nullptr;
  return h;
}

}  // namespace

int64_t DecodeMp3ToCdAudio(FILE* in, int64_t bytes, int64_t pcmBytes,
                           const std::function<bool(const uint8_t*, size_t)>& sink) {
#if MPG123_API_VERSION < 46
  mpg123_init();  // older libraries need it once; later ones do it themselves
#endif
  auto h = OpenCdAudioDecoder();
  if (!h) return -1;
  std::vector<uint8_t> input(16384), output(65536);
  int64_t given = 0;
  bool ended = false;
  while (given < pcmBytes) {
    size_t done = 0;
    int result = mpg123_read(h.get(), output.data(), output.size(), &done);
    if (done > 0) {
      size_t piece = size_t(std::min<int64_t>(int64_t(done), pcmBytes - given));
      if (!sink(output.data(), piece)) return -1;
      given += int64_t(piece);
    }
    if (result == MPG123_NEW_FORMAT || result == MPG123_OK) continue;
    if (result == MPG123_DONE) break;
    if (result != MPG123_NEED_MORE) return -1;
    if (ended) break;  // all data fed and decoded
    size_t want = size_t(std::min<int64_t>(int64_t(input.size()), bytes));
    size_t got = want > 0 ? fread(input.data(), 1, want, in) : 0;
    bytes -= int64_t(got);
    if (got == 0) {
      ended = true;
      continue;
    }
    if (mpg123_feed(h.get(), input.data(), got) != MPG123_OK) return -1;
  }
  return given;
}
