// Coded audio of disc sheets (see sheet_audio.h).
#include "sheet_audio.h"

#include <unistd.h>

#include <cstdio>

#include "byte_io.h"
#include "flac_decoding.h"
#include "mp3_decoding.h"
#include "ogg_decoding.h"
#include "sheet_files.h"

SheetAudioReader::SheetAudioReader() = default;

SheetAudioReader::~SheetAudioReader() {
  CloseMp3();
}

void SheetAudioReader::CloseMp3() {
  mp3_.reset();
  if (file_) fclose(file_);
  file_ = nullptr;
  path_.clear();
}

bool SheetAudioReader::OpenMp3(const std::string& path) {
  CloseMp3();
  int fd = OpenRegularForReading(path.c_str());
  if (fd < 0) return false;
  file_ = fdopen(fd, "rb");
  if (!file_) {
    close(fd);
    return false;
  }
  path_ = path;
  mp3_ = std::make_unique<Mp3CdAudioStream>(file_, FileSize(path.c_str()));
  return true;
}

// MP3 cannot be sought to a sample exactly (the bit reservoir reaches back
// into earlier frames): a stretch behind the open decoding starts it again
// from the file's start, one ahead of it passes over the audio between.
int64_t SheetAudioReader::Read(const std::string& path, int coding, int64_t from, int64_t bytes,
                               const std::function<bool(const uint8_t*, size_t)>& sink) {
  if (coding == kCodingFlac) return DecodeFlacToCdAudio(path.c_str(), from, bytes, sink);
  if (coding == kCodingOgg) return DecodeOggToCdAudio(path.c_str(), from, bytes, sink);
  if (coding != kCodingMp3) return -1;
  if ((path != path_ || !mp3_ || mp3_->failed() || mp3_->position() > from) && !OpenMp3(path)) return -1;
  int64_t skip = from - mp3_->position();
  int64_t passed = mp3_->Read(skip, [](const uint8_t*, size_t) { return true; });
  if (passed < skip) return passed < 0 ? -1 : 0;  // the audio ends before the stretch
  return mp3_->Read(bytes, sink);
}

SheetAudioDecoder SheetAudioReader::Decoder() {
  return [this](const std::string& path, int coding, int64_t from, int64_t bytes,
                const std::function<bool(const uint8_t*, size_t)>& sink) {
    return Read(path, coding, from, bytes, sink);
  };
}
