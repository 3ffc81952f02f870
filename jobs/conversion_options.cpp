// The options of a run read from the settings file (see conversion_options.h).
#include "conversion_options.h"

#include "path_utils.h"
#include "settings_file.h"

namespace {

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
    folder = ".";
  if (!folder.empty() && folder.back() == kPathSeparator) folder.pop_back();
  return folder;
}

std::string SubFolderFor(const std::string& folder, const std::string& sourcePath) {
  return folder + kPathSeparator + WithoutTrackNumber(BaseName(sourcePath.c_str()));
}

ConversionOptions ReadConversionOptions(SettingsFile* settings) {
  ConversionOptions o;
  o.trackFolderName = settings->ReadString("VZI2ISO_FOLDER", "NAME", "");
  o.trackFolderMode = FolderMode(settings, "VZI2ISO_FOLDER");
  switch (settings->ReadInteger("VZI2ISO_XA", "OUTPUT_BLOCK", 2336)) {
    case 2048:
      o.flags |= kOptionBlock2048;
      break;
    case 2352:
      o.flags |= kOptionBlock2352;
      break;
    case 2336:
      o.flags |= kOptionBlock2336;
      break;
    default:
      o.flags |= kOptionBlock2336;
      settings->WriteInteger("VZI2ISO_XA", "OUTPUT_BLOCK", 2336);
      break;
  }
  o.suffix2048 = settings->ReadString("VZI2ISO_SUFFIX", "2048", ".ISO");
  o.suffix2336 = settings->ReadString("VZI2ISO_SUFFIX", "2336", ".XA");
  o.suffix2352 = settings->ReadString("VZI2ISO_SUFFIX", "2352", ".XA");
  if (!settings->ReadBool("VZI2ISO_MISC", "WARN_XA", true)) o.flags |= kOptionNoRawWarning;
  if (settings->ReadBool("VZI2ISO_MISC", "VERBOSE", true)) o.flags |= kOptionVerbose;
  o.imageFolderName = settings->ReadString("ISO2VZI_FOLDER", "NAME", "");
  o.imageFolderMode = FolderMode(settings, "ISO2VZI_FOLDER");
  o.imageSubFolder = settings->ReadBool("ISO2VZI_FOLDER", "SUB_FOLDER", false);
  if (settings->ReadBool("ISO2VZI_MODE", "MANUAL_SETUP", true)) o.flags |= kOptionReviewTracks;
  if (settings->ReadBool("ISO2VZI_MODE", "OVERWRITE", false)) o.flags |= kOptionInPlace;
  o.compression.method = RangedInteger(settings, "ISO2VZI_MODE", "COMPRESS", 0, 2, 0);
  o.compression.level = RangedInteger(settings, "ISO2VZI_MODE", "LEVEL", 1, 9, 6);
  o.compression.verify = settings->ReadBool("ISO2VZI_MODE", "VERIFY", false);
  if (settings->ReadBool("ISO2VZI_DA", "MP3", true)) o.flags |= kOptionMp3Tracks;
  if (settings->ReadBool("VZI2CUE", "SINGLE_BIN", false)) o.flags |= kOptionSingleBin;
  return o;
}

std::string OptionsSettings::TrackOutputFolder(const std::string& imagePath) const {
  return OutputFolderFor(options_.trackFolderMode, options_.trackFolderName, imagePath);
}

std::string OptionsSettings::ImageOutputFolder(const std::string& sourcePath) const {
  std::string folder = OutputFolderFor(options_.imageFolderMode, options_.imageFolderName, sourcePath);
  return options_.imageSubFolder ? SubFolderFor(folder, sourcePath) : folder;
}
