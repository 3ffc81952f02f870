// MP3 data to CD audio (see mp3_decoding.h), fed to libmpg123 piece by piece.
#include "mp3_decoding.h"

#include <mpg123.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "library_binding.h"

namespace {

// The decoder library is opened on the first MP3, not at start-up: most runs
// never decode one, and every library linked in slows every start.
struct Mpg123 {
  decltype(&mpg123_init) init = nullptr;
  decltype(&mpg123_new) create = nullptr;
  decltype(&mpg123_delete) destroy = nullptr;
  decltype(&mpg123_close) close = nullptr;
  decltype(&mpg123_param) param = nullptr;
  decltype(&mpg123_format_none) formatNone = nullptr;
  decltype(&mpg123_format) format = nullptr;
  decltype(&mpg123_open_feed) openFeed = nullptr;
  decltype(&mpg123_feed) feed = nullptr;
  decltype(&mpg123_read) read = nullptr;
};

const Mpg123* LoadMpg123() {
  static const Mpg123* loaded = []() -> const Mpg123* {
    void* library = dlopen("libmpg123.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static Mpg123 api;
    bool bound =
        Bind(library, "mpg123_init", &api.init) && Bind(library, "mpg123_new", &api.create) &&
        Bind(library, "mpg123_delete", &api.destroy) && Bind(library, "mpg123_close", &api.close) &&
        Bind(library, "mpg123_param", &api.param) && Bind(library, "mpg123_format_none", &api.formatNone) &&
        Bind(library, "mpg123_format", &api.format) && Bind(library, "mpg123_open_feed", &api.openFeed) &&
        Bind(library, "mpg123_feed", &api.feed) && Bind(library, "mpg123_read", &api.read);
    // Later libraries initialise themselves; older ones need this once.
    if (!bound || api.init() != MPG123_OK) return nullptr;
    return &api;
  }();
  return loaded;
}

struct HandleCloser {
  const Mpg123* api;
  void operator()(mpg123_handle* h) const {
    api->close(h);
    api->destroy(h);
  }
};
using Decoder = std::unique_ptr<mpg123_handle, HandleCloser>;

Decoder OpenCdAudioDecoder(const Mpg123& api) {
  int error = MPG123_OK;
  Decoder h(api.create(nullptr, &error), HandleCloser{&api});
  if (!h || error != MPG123_OK) return Decoder(nullptr, HandleCloser{&api});
  // Every file comes out as CD audio: mono doubled, other rates converted.
  // Gapless: the encoder's delay and padding that the LAME tag records are
  // left out, so the audio is as long as the packer counted it.
  api.param(h.get(), MPG123_FLAGS, MPG123_FORCE_STEREO | MPG123_QUIET | MPG123_GAPLESS, 0);
  api.param(h.get(), MPG123_FORCE_RATE, 44100, 0);
  api.formatNone(h.get());
  if (api.format(h.get(), 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK ||
      api.openFeed(h.get()) != MPG123_OK)
    return Decoder(nullptr, HandleCloser{&api});
  return h;
}

}  // namespace

// The decoder with the PCM it made and not yet handed out.
struct Mp3CdAudioStream::Decoding {
  const Mpg123* api = nullptr;
  Decoder handle{nullptr, HandleCloser{nullptr}};
  std::vector<uint8_t> input = std::vector<uint8_t>(16384), output = std::vector<uint8_t>(65536);
  size_t pendingAt = 0, pendingSize = 0;
  bool fedAll = false, finished = false;
};

Mp3CdAudioStream::Mp3CdAudioStream(FILE* in, int64_t bytes)
    : decoding_(std::make_unique<Decoding>()), in_(in), bytesLeft_(bytes) {
  decoding_->api = LoadMpg123();
  if (decoding_->api) decoding_->handle = OpenCdAudioDecoder(*decoding_->api);
  failed_ = !decoding_->handle;
}

Mp3CdAudioStream::~Mp3CdAudioStream() = default;

// One step of the decoder: PCM made into `output`, more data fed, or the end
// found. False when the data cannot be decoded.
bool Mp3CdAudioStream::Decode() {
  Decoding& d = *decoding_;
  size_t done = 0;
  int result = d.api->read(d.handle.get(), d.output.data(), d.output.size(), &done);
  d.pendingAt = 0;
  d.pendingSize = done;
  if (result == MPG123_NEW_FORMAT || result == MPG123_OK) return true;
  if (result == MPG123_DONE) return d.finished = true;
  if (result != MPG123_NEED_MORE) return false;
  if (d.fedAll) return d.finished = true;  // all data fed and decoded
  size_t want = size_t(std::min<int64_t>(int64_t(d.input.size()), bytesLeft_));
  size_t got = want > 0 ? fread(d.input.data(), 1, want, in_) : 0;
  bytesLeft_ -= int64_t(got);
  if (got == 0) return d.fedAll = true;
  return d.api->feed(d.handle.get(), d.input.data(), got) == MPG123_OK;
}

int64_t Mp3CdAudioStream::Read(int64_t pcmBytes, const std::function<bool(const uint8_t*, size_t)>& sink) {
  if (failed_) return -1;
  Decoding& d = *decoding_;
  int64_t given = 0;
  while (given < pcmBytes) {
    if (d.pendingSize > 0) {
      size_t piece = size_t(std::min<int64_t>(int64_t(d.pendingSize), pcmBytes - given));
      const uint8_t* at = d.output.data() + d.pendingAt;
      d.pendingAt += piece;
      d.pendingSize -= piece;
      given += int64_t(piece);
      position_ += int64_t(piece);
      if (!sink(at, piece)) failed_ = true;
    } else if (d.finished) {
      break;
    } else if (!Decode()) {
      failed_ = true;
    }
    if (failed_) return -1;
  }
  return given;
}

int64_t DecodeMp3ToCdAudio(FILE* in, int64_t bytes, int64_t pcmBytes,
                           const std::function<bool(const uint8_t*, size_t)>& sink) {
  return Mp3CdAudioStream(in, bytes).Read(pcmBytes, sink);
}
