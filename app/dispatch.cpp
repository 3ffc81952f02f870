/*
 * Walks the arguments in order, letting three switches set a mode for those that follow and
 * sending each other argument, by mode and extension, to a report or a driver of the caller's
 * DispatchTargets.
 */
#include "dispatch.h"

#include <strings.h>

#include <filesystem>

#include "path_utils.h"
#include "progress_window.h"

namespace {

bool Is(const std::string& arg, const char* sw) { return strcasecmp(arg.c_str(), sw) == 0; }

}  // namespace

// Works on the path's text, so the file need not exist and links stay unresolved: with /d as the
// current folder, "a/../b.cue" becomes "/d/b.cue".
std::string LongPathName(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return path;
  return absolute.lexically_normal().string();
}

void DispatchArguments(const std::vector<std::string>& args, uint32_t flags, DispatchTargets* targets) {
  const uint32_t modes = CF_SHOW_INFO | CF_WRAP_MP3 | CF_EDIT_TRACKS;
  for (const std::string& arg : args) {
    if (Is(arg, "-l")) {
      // Clearing all three mode bits first makes the latest switch win; the other flags pass
      // through untouched.
      flags = (flags & ~modes) | CF_SHOW_INFO;
      continue;
    }
    if (Is(arg, "-r")) {
      flags = (flags & ~modes) | CF_WRAP_MP3;
      continue;
    }
    if (Is(arg, "-e")) {
      flags = (flags & ~modes) | CF_EDIT_TRACKS;
      continue;
    }
    std::string path = LongPathName(arg);
    const char* p = path.c_str();
    // Modes are tested before plain extensions: after -r an .mp3 is wrapped, while a .cue still
    // falls through to its usual driver.
    if (flags & CF_SHOW_INFO) {
      targets->ShowImageReport(path);
    } else if ((flags & CF_WRAP_MP3) && HasExtension(p, ".mp3")) {
      targets->RunDriver(Driver::WrapMp3, path, flags);
    } else if ((flags & CF_EDIT_TRACKS) && HasExtension(p, ".vzi")) {
      targets->RunDriver(Driver::EditImageTracks, path, flags);
    } else if (HasExtension(p, ".vzi")) {
      targets->RunDriver(Driver::ImageToTracks, path, flags);
    } else if (HasExtension(p, ".cue") || HasExtension(p, ".ccd") || HasExtension(p, ".cdi") ||
               HasExtension(p, ".nrg") || HasExtension(p, ".toc") || HasExtension(p, ".mds")) {
      targets->RunDriver(Driver::DiscImageToImage, path, flags);
    } else {
      targets->RunDriver(Driver::TrackFilesToImage, path, flags);
    }
  }
}
