// Track editing of an existing image: the user changes its audio tracks in
// the track list editor, then the header and directory are written again,
// in place for a multi-track image, or into a new multi-track image that
// replaces a single-track one (its data, and the chunk table of a compressed
// track, moved behind the new directory). The audio files are placed first
// and the image changes last; a new image replaces the old one atomically.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "job.h"
#include "output_file.h"

struct DiscImage;

class EditTracks : public Job {
 public:
  EditTracks(JobHost* host, const ConversionOptions& options);
  ~EditTracks() override;

 protected:
  FileOutcome Run(const std::string& imagePath) override;

 private:
  // The new header and the moved chunk table into the temporary file;
  // *size gets the bytes of data still to copy.
  bool BeginTemporary(const std::string& imagePath, int64_t* size);
  CopyResult CopyIntoTemporary(int64_t size, const std::string& imagePath);
  // A multi-track image keeps its data where it is: only its header and
  // directory are written again, in place.
  bool RewriteImageHeader(const std::string& imagePath);
  FileOutcome Finish(const std::string& imagePath, bool throughTemporary);

  std::unique_ptr<DiscImage> image_;
  OutputFile temp_;  // the new image of a single-track one
};
