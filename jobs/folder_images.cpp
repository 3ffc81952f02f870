// The images of a folder argument (see folder_images.h).
#include "folder_images.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include "disc_formats.h"
#include "disc_layout.h"
#include "path_utils.h"

namespace {

// Files packing reads as a data track when nothing else claims them.
bool IsTrackFileSuffix(const std::string& path) {
  static const char* const kSuffixes[] = {".iso", ".bin", ".img", ".xa", ".raw"};
  for (const char* s : kSuffixes)
    if (HasExtension(path.c_str(), s)) return true;
  return false;
}

struct Listing {
  std::vector<std::string> folders, files;
};

// One folder's entries, sorted as a file manager shows them.
Listing ListFolder(const std::string& folder) {
  Listing listing;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    struct stat st;
    const std::string path = it->path().string();
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      listing.folders.push_back(path);
    else if (S_ISREG(st.st_mode) || (S_ISLNK(st.st_mode) && std::filesystem::is_regular_file(it->path(), ec)))
      listing.files.push_back(path);
    ec.clear();
  }
  auto byName = [](const std::string& a, const std::string& b) { return CompareNames(a, b) < 0; };
  std::sort(listing.folders.begin(), listing.folders.end(), byName);
  std::sort(listing.files.begin(), listing.files.end(), byName);
  return listing;
}

void CollectImages(const std::string& folder, RunMode mode, int depth, std::vector<std::string>* images) {
  if (depth > 64) return;  // deeper than any real collection; a bound for odd file systems
  Listing listing = ListFolder(folder);
  for (const std::string& sub : listing.folders) CollectImages(sub, mode, depth + 1, images);
  // A sheet's files are the sheet's, whichever folder they lie in.
  std::set<std::string> claimed;
  if (mode == RunMode::Convert)
    for (const std::string& f : listing.files)
      if (DiscFormatOf(f))
        for (const std::string& named : FilesNamedBy(f)) claimed.insert(named);
  for (const std::string& f : listing.files)
    if (FolderModeReads(mode, f) && !claimed.count(f)) images->push_back(f);
}

}  // namespace

bool FolderModeReads(RunMode mode, const std::string& path) {
  const char* p = path.c_str();
  switch (mode) {
    case RunMode::Report:
    case RunMode::EditTracks:
      return HasExtension(p, ".vzi");
    case RunMode::Verify:
      return HasExtension(p, ".vzi") || HasExtension(p, ".chd");
    case RunMode::WrapMp3:
      return HasExtension(p, ".mp3");
    case RunMode::CueBin:
      return HasExtension(p, ".vzi") || DiscFormatOf(path);
    case RunMode::Chd:  // a CHD there is an output of --chd, whatever else reads it
      return (HasExtension(p, ".vzi") || DiscFormatOf(path)) && !HasExtension(p, ".chd");
    case RunMode::Convert:
      // Packing: disc images and data track files; audio files are picked
      // up by the track file of their folder, and images are not packed.
      return DiscFormatOf(path) || IsTrackFileSuffix(path);
  }
  return false;
}

std::vector<std::string> ImagesInFolder(const std::string& folder, RunMode mode) {
  std::vector<std::string> images;
  CollectImages(folder, mode, 0, &images);
  return images;
}

std::vector<std::string> FilesNamedBy(const std::string& discImagePath) {
  const DiscFormat* format = DiscFormatOf(discImagePath);
  std::vector<std::string> files;
  if (!format) return files;
  auto layout = std::make_unique<DiscLayout>();
  if (format->read(discImagePath.c_str(), layout.get()) == ReadResult::Ok)
    for (int t = 0; t < layout->trackCount; t++)
      for (const LayoutPiece& piece : TrackPieces(*layout, t))
        if (!piece.filePath.empty() && std::find(files.begin(), files.end(), piece.filePath) == files.end())
          files.push_back(LongPathName(piece.filePath));
  if (files.empty()) {
    // A sheet that cannot be read still claims the data files of its name
    // (game.bin, game.img, game.mdf): they are no images of their own.
    const std::string stem = FolderOf(discImagePath.c_str()) + BaseName(discImagePath.c_str());
    for (const char* s : {".bin", ".img", ".mdf", ".BIN", ".IMG", ".MDF"}) files.push_back(stem + s);
  }
  return files;
}
