// A VZI image (or another tool's disc image) written as a CUE sheet with BIN files, as preservation groups
// publish discs: one BIN per track ("NAME (Track N).bin", "NAME.bin" for a
// single track), or one NAME.bin for the disc, of raw 2352-byte sectors, and
// NAME.cue naming them. Data tracks get the sync, header, EDC and ECC the
// image does not store; audio tracks are the PCM of their WAV files; a gap
// the image leaves between two tracks opens the following track's file
// (INDEX 00), so every track keeps its address.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "job.h"
#include "output_file.h"

struct DiscImage;
class BinSink;
class DiscSource;

class ExportCueBin : public Job {
 public:
  ExportCueBin(JobHost* host, const ConversionOptions& options);
  ~ExportCueBin() override;

 protected:
  FileOutcome Run(const std::string& imagePath) override;

 private:
  bool TrackToBin(int i);
  bool OpenBin(const std::string& name);
  bool CloseBin();
  bool WriteSheet();
  bool OutputsAreNoInputs();
  // The sheet and BINs are there and hold what the disc gives (read back).
  bool OutputsComplete(const std::string& imagePath);
  bool RemoveSource(const std::string& imagePath, const std::vector<std::string>& sources);
  // A sheet of the image's name that is not the one -c writes for it (the
  // sheet the image was packed from, say) is the user's: the outputs take
  // the first free name NAME_2, NAME_3, ... instead of replacing it and the
  // files it names.
  void KeepOthersSheet();
  std::vector<std::string> OutputPaths(const std::string& base) const;

  std::unique_ptr<DiscSource> disc_;
  const DiscImage* image_ = nullptr;  // disc_'s track table
  bool layout_ = false;               // another tool's disc image, whose files are inputs
  std::string folder_, base_;         // where the files go ("/" at the end), and their name
  // The BIN files and the sheet, one output: they take their names together.
  OutputSet outputs_;
  // One BIN per track, or one for the disc: the open one's sink, its name
  // and path, and whether it replaces a file the user agreed to lose.
  OutputFile* out_ = nullptr;
  std::unique_ptr<BinSink> sink_;
  std::string outName_, outPath_;
  bool replace_ = false;
};
