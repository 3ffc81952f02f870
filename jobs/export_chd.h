// A VZI image (or another tool's disc image) written as one CHD file (compressed hunks of data, version 5),
// the disc format emulators load: NAME.chd in the folder where track files
// go, made of the very sectors -c writes (data tracks with their sync,
// header, EDC and ECC, audio tracks the PCM of their WAV files, the gap
// before a track opening it as its pregap), with one track entry per track.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "job.h"

class DiscSource;
namespace chd {
class Writer;
}

class ExportChd : public Job {
 public:
  ExportChd(JobHost* host, const ConversionOptions& options);
  ~ExportChd() override;

 protected:
  FileOutcome Run(const std::string& imagePath) override;

 private:
  bool TrackToChd(chd::Writer* writer, int i);
  std::string SourceSha1(const std::string& imagePath);
  bool RemoveSource(const std::string& imagePath);

  std::unique_ptr<DiscSource> disc_;
  std::string chdPath_;
  std::vector<std::string> trackSha1s_;  // --remove-source: each track's sectors as they went in
};
