// The coded audio files of disc sheets (FLAC, MP3) decoded to CD audio, for
// the readers that judge gaps and for the packer that extracts tracks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Hands `bytes` of PCM from `from` bytes into the decoded audio of a sheet's
// file of the coding given (kCoding* of sheet_files.h) to sink. Result: the
// bytes handed (fewer when the audio ends first), -1 when the file cannot
// be decoded or the sink refused a piece. Fits SheetAudioDecoder.
int64_t DecodeSheetAudio(const std::string& path, int coding, int64_t from, int64_t bytes,
                         const std::function<bool(const uint8_t*, size_t)>& sink);
