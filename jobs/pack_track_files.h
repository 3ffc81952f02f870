// Track files to image: the named file (a data image) and the WAV and MP3
// files of its folder become a new VZI image. Data tracks are copied into the
// image, uncompressed or coded as the settings ask; audio tracks are placed
// beside it as WAV files. The image is written under a temporary name and
// takes its own name only when it is complete, so an existing image is
// replaced in one step.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "job.h"

struct DiscImage;
struct StreamRecord;

class PackTrackFiles : public Job {
 public:
  using Job::Job;

 protected:
  FileOutcome Run(const std::string& path) override;

 private:
  // The track list of the named file and its folder; RunEnded when there
  // is nothing to pack (each refusal told).
  FileOutcome CollectTracks(DiscImage* image, const std::string& path);
  // The named file, the WAV files of its folder and (with MP3 recognition)
  // its MP3 files, as far as an image holds them; the files past the limit
  // are named to the user.
  void CollectTrackFiles(DiscImage* image, const std::string& path, bool mp3Tracks);
  // The image's name, description and reviewed track list; RunEnded when
  // the review is cancelled or the list cannot be an image.
  FileOutcome PrepareImage(DiscImage* image, const std::string& path);
  // Tells the user about bytes of the data tracks the image cannot keep.
  void ReportBytesNotKept(const DiscImage* image);
  FileOutcome WriteImage(DiscImage* image);
  // Copies the current stream's source file into the image; moves on to the
  // next stream. Result: false on a failure (told) or a confirmed stop.
  bool CopyDataTrack(DiscImage* image);
  bool CopyWholeBlocks(DiscImage* image, FILE* source);
  bool Copy2336Blocks(DiscImage* image, FILE* source);
};
