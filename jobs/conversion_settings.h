// What the drivers read from the settings window: output folders, the
// block-size suffixes, and the window itself (shown when the user declines
// a raw track).
#pragma once

#include <string>

// How packing stores data tracks of 2048-byte blocks.
struct PackCompression {
  int method = 0;       // 0 none, 1 Compress (LZ), 2 High Compress
  int level = 6;        // High Compress effort, 1..9
  bool verify = false;  // decode every coded chunk again before it is written (always on in debug builds)
};

class ConversionSettings {
 public:
  virtual ~ConversionSettings() = default;
  virtual std::string TrackOutputFolder(const std::string& imagePath) const = 0;
  // Where a new image goes. With a sub folder per source (ImageSubFolder)
  // the folder may not exist yet; the job makes it (one level).
  virtual std::string ImageOutputFolder(const std::string& sourcePath) const = 0;
  virtual bool ImageSubFolder() const { return false; }
  virtual std::string Suffix2048() const = 0;
  virtual std::string Suffix2336() const = 0;
  virtual std::string Suffix2352() const = 0;
  virtual PackCompression Compression() const { return {}; }
};
