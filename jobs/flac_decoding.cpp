// FLAC to CD audio (see flac_decoding.h): libFLAC's stream decoder, sought
// to the first sample and run frame by frame until enough samples came out.
#include "flac_decoding.h"

#include <FLAC/stream_decoder.h>

#include <cstdio>
#include <vector>

#include "byte_io.h"

namespace {

struct FlacSink {
  int64_t left = 0;     // bytes still wanted
  int64_t handed = 0;   // bytes given to the sink
  bool failed = false;  // not CD audio, or the sink refused
  const std::function<bool(const uint8_t*, size_t)>* sink = nullptr;
  std::vector<uint8_t> pcm;  // one frame's samples, interleaved
};

FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                     const FLAC__int32* const buffer[], void* data) {
  FlacSink* s = static_cast<FlacSink*>(data);
  if (frame->header.channels != 2 || frame->header.bits_per_sample != 16 ||
      frame->header.sample_rate != 44100) {
    s->failed = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  int64_t samples = frame->header.blocksize;
  if (samples * 4 > s->left) samples = s->left / 4;
  s->pcm.resize(size_t(samples) * 4);
  for (int64_t i = 0; i < samples; i++) {
    PutU16LE(uint32_t(buffer[0][i]) & 0xFFFF, &s->pcm[size_t(i) * 4]);
    PutU16LE(uint32_t(buffer[1][i]) & 0xFFFF, &s->pcm[size_t(i) * 4 + 2]);
  }
  if (samples > 0 && !(*s->sink)(s->pcm.data(), s->pcm.size())) {
    s->failed = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  s->handed += samples * 4;
  s->left -= samples * 4;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void Metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata*, void*) {}

void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
  static_cast<FlacSink*>(data)->failed = true;
}

}  // namespace

int64_t DecodeFlacToCdAudio(const char* path, int64_t from, int64_t pcmBytes,
                            const std::function<bool(const uint8_t*, size_t)>& sink) {
  int fd = OpenRegularForReading(path);
  if (fd < 0) return -1;
  FILE* in = fdopen(fd, "rb");
  if (!in) return -1;
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  if (!decoder) return fclose(in), -1;
  FlacSink s;
  s.left = pcmBytes;
  s.sink = &sink;
  // The decoder owns the stream from here and closes it when it is finished.
  bool ok = FLAC__stream_decoder_init_FILE(decoder, in, Write, Metadata, Error, &s) ==
            FLAC__STREAM_DECODER_INIT_STATUS_OK;
  if (!ok) fclose(in);
  if (ok && from > 0) ok = FLAC__stream_decoder_seek_absolute(decoder, FLAC__uint64(from / 4));
  while (ok && !s.failed && s.left > 0) {
    if (!FLAC__stream_decoder_process_single(decoder)) break;
    if (FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
  }
  FLAC__stream_decoder_finish(decoder);
  FLAC__stream_decoder_delete(decoder);
  return ok && !s.failed ? s.handed : -1;
}
