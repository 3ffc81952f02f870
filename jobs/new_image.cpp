/*
 * Brackets the writing of an image: CheckTrackAddresses vets the track table, CreateImageFile
 * opens the output and lends its stream to image->file, and FinishImageFile writes the header
 * again over the finished data and commits. The `replace` answer found at creation has to be
 * carried to the finish.
 */
#include "new_image.h"

#include <sys/stat.h>

#include <cerrno>

#include "byte_io.h"
#include "disc_image.h"
#include "job.h"
#include "output_file.h"
#include "path_utils.h"
#include "track_list.h"

void MakeImageFolder(const Job& job, const std::string& folder) {
  if (job.Options.imageSubFolder && !PathExists(folder.c_str())) mkdir(folder.c_str(), 0777);
}

bool CheckTrackAddresses(Job& job, const DiscImage* image) {
  int first = 0, second = 0;
  if (!FindOverlappingTracks(image, &first, &second)) return job.TrackTableSound(image, image->path);
  job.ShowOverlappingTracks(image, first, second);
  return false;
}

bool FinishImageFile(Job& job, DiscImage* image, OutputFile* file, bool replace) {
  if (!WriteImageHeader(image, file->file())) {
    job.ShowWriteFailed(file->finalPath());
    file->Discard();
    image->file = nullptr;
    return false;
  }
  // The stream belongs to `file`, so the image drops its borrowed pointer before Commit, whether
  // or not the commit succeeds.
  image->file = nullptr;
  if (!file->Commit(replace)) {
    job.ShowCommitFailed(*file);
    return false;
  }
  job.Wrote(file->finalPath());
  return true;
}

bool CreateImageFile(Job& job, DiscImage* image, const std::string& out, int64_t bytes, OutputFile* file,
                     bool* replace) {
  // The tracks' source paths are compared with `out` before anything is asked or created, so an
  // image cannot overwrite a file it is made from.
  std::vector<std::string> inputs;
  for (int k = 0; k < image->trackCount; k++) inputs.push_back(image->tracks[k].sourcePath);
  if (!job.NotAnInput(out, inputs)) return false;
  // Every byte the run will write, checked before the first one.
  if (!job.SpaceFor(FolderOf(out.c_str()), bytes, out)) return false;
  *replace = PathExists(out.c_str());
  if (*replace && job.Tell(MessageId::Overwrite, out) != kIdOk) {
    job.Declined(MessageId::OverwriteDeclined, out);
    return false;
  }
  if (!file->Create(out)) {
    job.Tell(MessageId::CannotCreate, out);
    return false;
  }
  job.ShowLeftover(*file);
  image->file = file->file();
  return true;
}
