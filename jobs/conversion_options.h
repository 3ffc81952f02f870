// The options of one job: the options word built from the settings and the
// command-line switches.
#pragma once

#include <cstdint>

// Bits of the options word (their values are the stored flags' own).
enum : uint32_t {
  kOptionVerbose = 0x0001,       // progress shown
  kOptionNoRawWarning = 0x0002,  // raw tracks extracted without asking
  kOptionShowReport = 0x0004,    // -l
  kOptionWrapMp3 = 0x0008,       // -r
  kOptionBlock2048 = 0x0010,     // raw tracks extracted as 2048, 2336 or 2352-byte blocks
  kOptionBlock2336 = 0x0020,
  kOptionBlock2352 = 0x0040,
  kOptionReviewTracks = 0x0100,  // the track list shown before packing
  kOptionEditTracks = 0x0200,    // -e
  kOptionInPlace = 0x0400,       // a single data track file turned into the image in place
  kOptionMp3Tracks = 0x2000,     // MP3 files picked up as audio tracks
  kOptionCueBin = 0x4000,        // -c: images are written as CUE/BIN
  kOptionSingleBin = 0x8000,     // CUE/BIN: one BIN file for the whole disc
  kOptionVerify = 0x10000,       // -v: images are verified
  kOptionChd = 0x20000,          // --chd: images are written as CHD
  kOptionJson = 0x40000,         // --json: reports as one JSON object per image and line
};

#include <string>

#include "conversion_settings.h"

class SettingsFile;

// The options of a run as the settings file holds them: the flags word and
// where the outputs go. What the settings window shows, without the window.
struct ConversionOptions {
  uint32_t flags = 0;
  int trackFolderMode = 1;  // 0 the named folder, 1 the image's folder, 2 the current folder
  std::string trackFolderName;
  int imageFolderMode = 1;  // the same for new images
  std::string imageFolderName;
  bool imageSubFolder = false;  // each new image in a folder named after its source
  std::string suffix2048 = ".ISO", suffix2336 = ".XA", suffix2352 = ".XA";
  PackCompression compression;  // [ISO2VZI_MODE] COMPRESS, LEVEL, VERIFY
};

// Where outputs of `path` go for a folder mode (0 the named folder, 1 the
// path's folder, 2 the current folder), without a trailing separator.
std::string OutputFolderFor(int mode, const std::string& name, const std::string& path);
// The sub folder per source: the source's name without a track number.
std::string SubFolderFor(const std::string& folder, const std::string& sourcePath);

// Reads the options; values the program cannot use are corrected in the
// file, as the settings window does when it loads them.
ConversionOptions ReadConversionOptions(SettingsFile* settings);

// Output folders and suffixes from the options.
class OptionsSettings : public ConversionSettings {
 public:
  explicit OptionsSettings(const ConversionOptions& options) : options_(options) {}
  std::string TrackOutputFolder(const std::string& imagePath) const override;
  std::string ImageOutputFolder(const std::string& sourcePath) const override;
  bool ImageSubFolder() const override { return options_.imageSubFolder; }
  std::string Suffix2048() const override { return options_.suffix2048; }
  std::string Suffix2336() const override { return options_.suffix2336; }
  std::string Suffix2352() const override { return options_.suffix2352; }
  PackCompression Compression() const override { return options_.compression; }

 private:
  ConversionOptions options_;
};
