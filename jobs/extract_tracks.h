// Image to track images: every data and raw track a VZI image stores becomes
// a track image file of its own (game_01.iso, ...), 2048-byte data tracks as
// they are, raw tracks cut to 2048, 2336 or 2352 bytes per block.
#pragma once

#include <string>

#include "job.h"

class OutputFile;
struct BlockRun;
struct DiscImage;

class ExtractTracks : public Job {
 public:
  using Job::Job;

  // Where extracting writes the track: folder, image name, track number, suffix.
  // sectorMode: the track's (1 or 2), which decides a raw track's suffix.
  std::string TrackOutputName(const DiscImage* image, int trackIndex, int sectorMode) const;

 protected:
  FileOutcome Run(const std::string& imagePath) override;

 private:
  // Kept: an existing file kept, the next track follows; Declined: a raw
  // track declined, which ends the image's extraction.
  enum class TrackOutcome { Done, Kept, Declined, Stopped, Failed };
  // Writes the current stream's track into a file of its own (or skips it
  // when the user keeps an existing file); moves the reader on.
  TrackOutcome ExtractTrack(DiscImage* image);
  // Converts the current stream, its first run read (`count` blocks,
  // sectors of `mode`), into out, after asking about a raw track of mode 2
  // (Declined when refused); moves the reader to the next stream. Every
  // failure is reported here (a confirmed stop silently).
  TrackOutcome ConvertTrack(DiscImage* image, BlockRun* run, int count, int mode, OutputFile* out);
  // Failed, told, when the track is of a kind that is not extracted.
  TrackOutcome CheckTrack(const DiscImage* image);
  TrackOutcome WriteRuns(DiscImage* image, BlockRun* run, int count, int mode, int outputSize, FILE* file);
  TrackOutcome CopyDirect(DiscImage* image, FILE* file);
  TrackOutcome NextTrack(DiscImage* image);
  void ReportIncompleteTrack(DiscImage* image);
};
