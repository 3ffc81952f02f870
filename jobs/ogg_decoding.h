// Ogg Vorbis files of a CUE sheet decoded to CD audio (44.1 kHz, 16-bit,
// stereo PCM, little-endian as a WAV file holds it) with libvorbisfile, the
// format's reference decoder.
#pragma once

#include <cstdint>
#include <functional>

// Decodes `pcmBytes` of PCM starting `from` bytes into the decoded stream
// (both multiples of 4: whole samples; the seek is sample-exact) and hands
// them to `sink` piece by piece. Result: the bytes handed out (fewer when
// the stream ends first), -1 when the file cannot be decoded as CD audio or
// the sink refused a piece (a write failed or a stop was asked for).
int64_t DecodeOggToCdAudio(const char* path, int64_t from, int64_t pcmBytes,
                           const std::function<bool(const uint8_t*, size_t)>& sink);
