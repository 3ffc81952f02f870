// The coded audio files of disc sheets (FLAC, Ogg Vorbis, MP3) decoded to CD audio, for
// the readers that judge gaps and for the packer that extracts tracks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "disc_layout.h"

class Mp3CdAudioStream;

// The coded files of one disc, decoded for one reader of it. The MP3 file
// read last stays open where its decoding stopped: a sheet's tracks are
// read in order, so a file cut into many tracks is decoded once instead of
// from its start for every track and gap. Not for two threads at once.
class SheetAudioReader {
 public:
  SheetAudioReader();
  ~SheetAudioReader();
  SheetAudioReader(const SheetAudioReader&) = delete;
  SheetAudioReader& operator=(const SheetAudioReader&) = delete;
  // Hands `bytes` of PCM from `from` bytes into the decoded audio of a
  // sheet's file of the coding given (kCoding* of sheet_files.h) to sink.
  // Result: the bytes handed (fewer when the audio ends first), -1 when the
  // file cannot be decoded or the sink refused a piece.
  int64_t Read(const std::string& path, int coding, int64_t from, int64_t bytes,
               const std::function<bool(const uint8_t*, size_t)>& sink);
  // This reader as a SheetAudioDecoder; it must outlive the decoder.
  SheetAudioDecoder Decoder();

 private:
  bool OpenMp3(const std::string& path);
  void CloseMp3();
  std::string path_;
  FILE* file_ = nullptr;
  std::unique_ptr<Mp3CdAudioStream> mp3_;
};
