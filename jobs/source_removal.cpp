// Removing a source after its outputs were read back (see source_removal.h).
#include "source_removal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "byte_io.h"
#include "disc_formats.h"
#include "disc_image.h"
#include "folder_images.h"
#include "job.h"
#include "path_utils.h"

std::vector<std::string> SourceFilesOf(const std::string& sourcePath, const DiscImage& table) {
  std::vector<std::string> files{sourcePath};
  auto add = [&files](const std::string& f) {
    // Skips empty names and repeats, as several tracks may share one file; the order of first
    // mention is kept, with the source itself at index 0.
    if (!f.empty() && std::find(files.begin(), files.end(), f) == files.end()) files.push_back(f);
  };
  if (DiscFormatOf(sourcePath)) {
    for (const std::string& f : FilesNamedBy(sourcePath)) add(f);
  } else {
    for (int i = 0; i < table.trackCount; i++)
      if (table.tracks[i].type == kTrackAudio) add(LongPathName(table.tracks[i].sourcePath));
  }
  return files;
}

bool RemoveSourceWhenEqual(Job& job, const std::string& sourcePath, const std::vector<std::string>& files,
                           const std::vector<FileCheck>& checks) {
  std::string why;
  for (const FileCheck& c : checks)
    if (!c.equal) {
      why = c.why;
      break;
    }
  // No check at all counts as a doubt: an empty list would otherwise pass the loop above without a
  // reason to keep the files.
  if (checks.empty()) why = CatalogueText(MessageId::WrittenSourceUnreadable, job.IsJapanese != 0);
  // Looks for the whole list before the first unlink, so a missing file leaves the others in
  // place.
  for (const std::string& f : files)
    if (why.empty() && !PathExists(f.c_str()))
      why = CatalogueText(MessageId::WrittenMissing, job.IsJapanese != 0, f);
  if (!why.empty()) {
    job.Tell(MessageId::SourceKept, sourcePath, why);
    return false;
  }
  // The sheet or image last: a source cut short by a failure still names
  // what is left of it.
  for (size_t i = files.size(); i-- > 0;)
    if (unlink(files[i].c_str()) != 0) {
      // Files unlinked in earlier rounds stay gone. The message names the one that could not be
      // removed, and files[0] is still there because it comes last.
      job.Tell(MessageId::SourceKept, files[i], strerror(errno));
      return false;
    }
  job.Tell(MessageId::SourceRemoved, OneLineEach(files));
  return true;
}
