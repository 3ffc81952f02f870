// The options of a run read from the settings file (see conversion_options.h).
#include "conversion_options.h"

#include <filesystem>

#include "path_utils.h"
#include "settings_file.h"

namespace {

// The folder the program was started in, absolute ("." when it cannot be had).
std::string CurrentFolder() {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::current_path(ec);
  return ec ? "." : folder.string();
}

int FolderMode(SettingsFile* settings, const char* section) {
  int mode = settings->ReadInteger(section, "MODE", 1);
  if (mode == 0 || mode == 2) return mode;
  if (mode != 1) settings->WriteInteger(section, "MODE", 1);
  return 1;
}

// A value the program cannot use is put right in the file.
int RangedInteger(SettingsFile* settings, const char* section, const char* key, int low, int high,
                  int fallback) {
  int value = settings->ReadInteger(section, key, fallback);
  if (value >= low && value <= high) return value;
  settings->WriteInteger(section, key, fallback);
  return fallback;
}

// A folder's NAME is kept for the named-folder mode only; with the others
// the file keeps the name it had.
void WriteFolder(SettingsFile* settings, const char* section, int mode, const std::string& name) {
  settings->WriteInteger(section, "MODE", mode);
  if (mode == 0) settings->WriteString(section, "NAME", name);
}

}  // namespace

// A "Specify" folder that the file leaves empty means the source's folder,
// never the root that an empty folder would make of the output path.
std::string OutputFolderFor(int mode, const std::string& name, const std::string& path) {
  std::string folder;
  if (mode == 0 && !name.empty())
    folder = name;
  else if (mode == 0 || mode == 1)
    folder = FolderOf(path.c_str());
  else
    folder = CurrentFolder();  // absolute, as every name of the run is
  if (!folder.empty() && folder.back() == kPathSeparator) folder.pop_back();
  return folder;
}

std::string SubFolderFor(const std::string& folder, const std::string& sourcePath) {
  return folder + kPathSeparator + WithoutTrackNumber(BaseName(sourcePath.c_str()));
}

ConversionOptions ReadConversionOptions(SettingsFile* settings) {
  const ConversionOptions d;
  ConversionOptions o;
  o.trackFolderName = settings->ReadString("VZI2ISO_FOLDER", "NAME", d.trackFolderName);
  o.trackFolderMode = FolderMode(settings, "VZI2ISO_FOLDER");
  o.rawBlockSize = settings->ReadInteger("VZI2ISO_XA", "OUTPUT_BLOCK", d.rawBlockSize);
  if (o.rawBlockSize != 2048 && o.rawBlockSize != 2336 && o.rawBlockSize != 2352) {
    o.rawBlockSize = d.rawBlockSize;
    settings->WriteInteger("VZI2ISO_XA", "OUTPUT_BLOCK", o.rawBlockSize);
  }
  o.suffix2048 = settings->ReadString("VZI2ISO_SUFFIX", "2048", d.suffix2048);
  o.suffix2336 = settings->ReadString("VZI2ISO_SUFFIX", "2336", d.suffix2336);
  o.suffix2352 = settings->ReadString("VZI2ISO_SUFFIX", "2352", d.suffix2352);
  o.rawWarning = settings->ReadBool("VZI2ISO_MISC", "WARN_XA", d.rawWarning);
  o.verbose = settings->ReadBool("VZI2ISO_MISC", "VERBOSE", d.verbose);
  o.singleBin = settings->ReadBool("VZI2CUE", "SINGLE_BIN", d.singleBin);
  o.imageFolderName = settings->ReadString("ISO2VZI_FOLDER", "NAME", d.imageFolderName);
  o.imageFolderMode = FolderMode(settings, "ISO2VZI_FOLDER");
  o.imageSubFolder = settings->ReadBool("ISO2VZI_FOLDER", "SUB_FOLDER", d.imageSubFolder);
  o.reviewTracks = settings->ReadBool("ISO2VZI_MODE", "MANUAL_SETUP", d.reviewTracks);
  o.inPlace = settings->ReadBool("ISO2VZI_MODE", "OVERWRITE", d.inPlace);
  o.compression.method = RangedInteger(settings, "ISO2VZI_MODE", "COMPRESS", 0, 2, d.compression.method);
  o.compression.level = RangedInteger(settings, "ISO2VZI_MODE", "LEVEL", 1, 9, d.compression.level);
  o.compression.verify = settings->ReadBool("ISO2VZI_MODE", "VERIFY", d.compression.verify);
  o.mp3Tracks = settings->ReadBool("ISO2VZI_DA", "MP3", d.mp3Tracks);
  return o;
}

// In the order the settings window has always written them.
void WriteConversionOptions(SettingsFile* settings, const ConversionOptions& o) {
  WriteFolder(settings, "VZI2ISO_FOLDER", o.trackFolderMode, o.trackFolderName);
  settings->WriteInteger("VZI2ISO_XA", "OUTPUT_BLOCK", o.rawBlockSize);
  settings->WriteString("VZI2ISO_SUFFIX", "2048", o.suffix2048);
  settings->WriteString("VZI2ISO_SUFFIX", "2336", o.suffix2336);
  settings->WriteString("VZI2ISO_SUFFIX", "2352", o.suffix2352);
  settings->WriteBool("VZI2ISO_MISC", "WARN_XA", o.rawWarning);
  settings->WriteBool("VZI2ISO_MISC", "VERBOSE", o.verbose);
  settings->WriteBool("VZI2CUE", "SINGLE_BIN", o.singleBin);
  WriteFolder(settings, "ISO2VZI_FOLDER", o.imageFolderMode, o.imageFolderName);
  settings->WriteBool("ISO2VZI_FOLDER", "SUB_FOLDER", o.imageSubFolder);
  settings->WriteBool("ISO2VZI_MODE", "MANUAL_SETUP", o.reviewTracks);
  settings->WriteBool("ISO2VZI_MODE", "OVERWRITE", o.inPlace);
  settings->WriteInteger("ISO2VZI_MODE", "COMPRESS", o.compression.method);
  settings->WriteInteger("ISO2VZI_MODE", "LEVEL", o.compression.level);
  settings->WriteBool("ISO2VZI_DA", "MP3", o.mp3Tracks);
}

std::string ConversionOptions::TrackOutputFolder(const std::string& imagePath) const {
  return OutputFolderFor(trackFolderMode, trackFolderName, imagePath);
}

std::string ConversionOptions::ImageOutputFolder(const std::string& sourcePath) const {
  std::string folder = OutputFolderFor(imageFolderMode, imageFolderName, sourcePath);
  return imageSubFolder ? SubFolderFor(folder, sourcePath) : folder;
}

const std::string& ConversionOptions::SuffixFor(int blockSize) const {
  return blockSize == 2048 ? suffix2048 : blockSize == 2336 ? suffix2336 : suffix2352;
}
