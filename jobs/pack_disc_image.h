// Disc images of other tools (CUE/BIN, CloneCD, DiscJuggler, Nero, TOC, MDS)
// to a VZI image: the data tracks copied sector by sector into the image (or
// coded, as the settings ask), every audio track extracted into a WAV file
// beside it. The image is written under a temporary name and takes its own
// name only when it is complete.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "job.h"
#include "read_result.h"
#include "sheet_audio.h"

class OutputFile;
struct DiscImage;
struct DiscLayout;
struct LayoutTrack;
struct LayoutPiece;

class PackDiscImage : public Job {
 public:
  PackDiscImage(JobHost* host, const ConversionOptions& options);
  ~PackDiscImage() override;

 protected:
  FileOutcome Run(const std::string& path) override;

 private:
  void BuildLayoutImage();
  int64_t BytesToWrite() const;
  bool WriteTracks(OutputFile* file);
  bool WriteAudioTrack(LayoutTrack* track);
  // Copies a data track into the image; false on a failure (told) or a stop.
  bool CopyLayoutDataTrack(LayoutTrack* track);
  bool CopySectors(LayoutTrack* track, FILE* source, int64_t from);
  int64_t ProgressBytes(int track) const;
  // Writes the audio track as a PCM WAV file into wav, stretch by stretch;
  // failures reported.
  bool ExtractAudioTrack(LayoutTrack* track, OutputFile* wav);
  bool AppendAudioPiece(const LayoutTrack& track, const LayoutPiece& piece, OutputFile* wav,
                        int64_t* sectors);
  bool ConvertAudioSectors(const LayoutTrack& track, const LayoutPiece& piece, FILE* source, OutputFile* wav,
                           int64_t* sectors);
  bool DecodeAudioPiece(const LayoutTrack& track, const LayoutPiece& piece, OutputFile* wav);
  bool WriteSilence(const LayoutTrack& track, int64_t sectors, OutputFile* wav);

  std::unique_ptr<DiscLayout> layout_;
  std::unique_ptr<DiscImage> image_;
  std::string out_;                  // the image's path
  std::vector<std::string> placed_;  // the WAV files the run made: removed again when the image is not made
  SheetAudioReader sheetAudio_;      // the sheet's MP3 file cut into tracks decoded once, in order
  int64_t audioDone_ = 0;            // sectors of the audio track being written, its earlier stretches
};
