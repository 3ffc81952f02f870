// In-place conversion of a single data track file: the VZI header and
// directory are written over the file's first 10102 bytes (its system area,
// which an image never stores) and the file is renamed to the image's name.
// Everything the rename needs is checked before the first byte is written,
// so a refusal leaves the user's file exactly as it was. Packing track files
// runs it when the settings ask for it and it is possible.
#pragma once

#include <string>

#include "job.h"

struct DiscImage;

class ConvertInPlace : public Job {
 public:
  // `image`: the track list packing built, with its header and directory.
  ConvertInPlace(JobHost* host, const ConversionOptions& options, DiscImage* image)
      : Job(host, options), image_(image) {}

  // True when the image can be made of `sourcePath` in place; otherwise a
  // report says why (and a new image is written instead).
  bool Possible(const std::string& sourcePath);

 protected:
  FileOutcome Run(const std::string& sourcePath) override;

 private:
  // The conditions of the final rename, before the source is touched.
  bool RenamePossible(const std::string& sourcePath);

  DiscImage* image_;
};
