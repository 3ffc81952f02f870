// MP3 wrapping: an MP3 file, unchanged, inside a RIFF WAVE file of the MPEG
// Layer-3 wave format, so that it can lie beside an image as an audio track.
#pragma once

#include <string>

#include "job.h"

class OutputFile;

// -r: song.mp3 becomes song.wav beside it; an existing WAV is replaced only
// when the user agrees.
class WrapMp3 : public Job {
 public:
  using Job::Job;

 protected:
  FileOutcome Run(const std::string& mp3Path) override;
};

// Wraps `source` into `out`, created for `target`; the caller commits it.
// A failure or a confirmed stop is reported (a stop silently) and gives false.
bool WrapMp3Into(Job& job, const std::string& source, const std::string& target, OutputFile* out);
