// MP3 data decoded to CD audio (44.1 kHz, 16-bit, stereo PCM) with
// libmpg123: a mono file is doubled to both channels, another sample rate
// is converted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

// Decodes `bytes` of MP3 data read from `in` at its position and hands the
// PCM to `sink` piece by piece until it has `pcmBytes` or the data ends.
// Result: the PCM bytes handed out, -1 when the data cannot be decoded or
// the sink refused a piece (a write failed or a stop was asked for).
int64_t DecodeMp3ToCdAudio(FILE* in, int64_t bytes, int64_t pcmBytes,
                           const std::function<bool(const uint8_t*, size_t)>& sink);

// MP3 data decoded in order, each Read going on where the last one ended: a
// file cut into several tracks is decoded once, not once per track (an MP3
// cannot be sought to an exact sample, so a cut would otherwise decode from
// the start). The stream does not own `in`.
class Mp3CdAudioStream {
 public:
  Mp3CdAudioStream(FILE* in, int64_t bytes);
  ~Mp3CdAudioStream();
  Mp3CdAudioStream(const Mp3CdAudioStream&) = delete;
  Mp3CdAudioStream& operator=(const Mp3CdAudioStream&) = delete;
  // Hands the next `pcmBytes` of PCM to sink (fewer when the audio ends).
  // Result: the bytes handed, -1 when the data cannot be decoded or the sink
  // refused a piece; after -1 the stream is spent.
  int64_t Read(int64_t pcmBytes, const std::function<bool(const uint8_t*, size_t)>& sink);
  // PCM bytes handed out so far.
  int64_t position() const { return position_; }
  bool failed() const { return failed_; }

 private:
  struct Decoding;
  bool Decode();
  std::unique_ptr<Decoding> decoding_;
  FILE* in_;
  int64_t bytesLeft_;
  int64_t position_ = 0;
  bool failed_ = false;
};
