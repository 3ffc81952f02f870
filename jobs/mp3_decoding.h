// MP3 data decoded to CD audio (44.1 kHz, 16-bit, stereo PCM) with
// libmpg123: a mono file is doubled to both channels, another sample rate
// is converted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

// Decodes `bytes` of MP3 data read from `in` at its position and hands the
// PCM to `sink` piece by piece until it has `pcmBytes` or the data ends.
// Result: the PCM bytes handed out, -1 when the data cannot be decoded or
// the sink refused a piece (a write failed or a stop was asked for).
int64_t DecodeMp3ToCdAudio(FILE* in, int64_t bytes, int64_t pcmBytes,
                           const std::function<bool(const uint8_t*, size_t)>& sink);
