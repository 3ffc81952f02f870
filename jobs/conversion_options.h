// The options of a run: what the settings file holds, as named fields, and
// the switches that change how the files after them are shown. The run mode
// (which job a file goes to) is the dispatcher's own (dispatch.h); a job
// never changes its options.
#pragma once

#include <string>

class SettingsFile;

// How packing stores data tracks of 2048-byte blocks.
struct PackCompression {
  int method = 0;       // 0 none, 1 Compress (LZ), 2 High Compress
  int level = 6;        // High Compress effort, 1..9
  bool verify = false;  // decode every coded chunk again before it is written (always on in debug builds)
};

// The defaults are those of a missing settings file.
struct ConversionOptions {
  // ---- extraction, -c, --chd and the mount [VZI2ISO_*], [VZI2CUE]
  int trackFolderMode = 1;  // 0 the named folder, 1 the image's folder, 2 the current folder
  std::string trackFolderName;
  int rawBlockSize = 2336;  // raw tracks extracted as 2048, 2336 or 2352-byte blocks
  std::string suffix2048 = ".ISO", suffix2336 = ".XA", suffix2352 = ".XA";  // by block size
  bool rawWarning = true;  // ask before extracting a raw (MODE2 XA) track
  bool verbose = true;     // progress shown, in both directions
  bool singleBin = false;  // CUE/BIN: one BIN file for the whole disc
  // ---- packing [ISO2VZI_*]
  int imageFolderMode = 1;  // the same for new images
  std::string imageFolderName;
  bool imageSubFolder = false;  // each new image in a folder named after its source
  bool reviewTracks = true;     // the track list shown before packing
  bool inPlace = false;         // a single data track file turned into the image in place
  PackCompression compression;  // COMPRESS, LEVEL, VERIFY
  bool mp3Tracks = true;        // MP3 files picked up as audio tracks, not only WAV
  // ---- switches, not stored
  bool json = false;          // --json: reports as one JSON object per image and line
  bool chdZstd = false;       // --chd=cdzs,cdfl: CHD hunks by zstd (and FLAC for sound)
  std::string chdParent;      // --parent FILE: the parent CHD of the CHD files after it
  bool force = false;         // --force: an output already complete is written again
  bool removeSource = false;  // --remove-source: a source goes once its outputs were read back equal

  // Where the tracks of `imagePath` go, without a trailing separator.
  std::string TrackOutputFolder(const std::string& imagePath) const;
  // Where a new image of `sourcePath` goes. With a sub folder per source
  // the folder may not exist yet; the job makes it (one level).
  std::string ImageOutputFolder(const std::string& sourcePath) const;
  // The suffix the settings give tracks of `blockSize`-byte blocks.
  const std::string& SuffixFor(int blockSize) const;
};

// Where outputs of `path` go for a folder mode (0 the named folder, 1 the
// path's folder, 2 the current folder), without a trailing separator.
std::string OutputFolderFor(int mode, const std::string& name, const std::string& path);
// The sub folder per source: the source's name without a track number.
std::string SubFolderFor(const std::string& folder, const std::string& sourcePath);

// The settings file's keys and values become the options here and nowhere
// else. Reading corrects in the file the values the program cannot use, as
// the settings window does when it loads them.
ConversionOptions ReadConversionOptions(SettingsFile* settings);
// Stores the options as the settings window's OK does: a folder's NAME only
// with the named-folder mode (otherwise it is left as it was), and VERIFY,
// which no window shows, left alone.
void WriteConversionOptions(SettingsFile* settings, const ConversionOptions& options);
