// In-place conversion (see convert_in_place.h).
#include "convert_in_place.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "audio_placement.h"
#include "byte_io.h"
#include "disc_image.h"
#include "output_file.h"
#include "path_utils.h"

bool ConvertInPlace::Possible(const std::string& sourcePath) {
  const DiscImage* image = image_;
  // A compressed image cannot keep the source's bytes where they are.
  if (image->streamCount > 0 && image->streams[0].method != vzi::kMethodNone)
    return Tell(MessageId::NoOverwriteCompressed), false;
  if (image->streamCount >= 2) return Tell(MessageId::NoOverwriteMultipleData), false;
  if (image->streamCount == 0) return Tell(MessageId::NoOverwriteAudioCd), false;
  const TrackRecord* t = image->streams[0].track;
  if (t->number != 0) return Tell(MessageId::NoOverwriteCdExtra), false;
  if (t->blockSize == 2336) return Tell(MessageId::NoOverwrite2336), false;
  // The header would overwrite what the system area holds; and a cut-short
  // last block cannot be completed inside the user's file.
  if (image->streams[0].systemAreaNonZero) return Tell(MessageId::NoOverwriteSystemArea), false;
  if (image->streams[0].paddedBytes > 0) return Tell(MessageId::NoOverwritePadded), false;
  if (!SameDrive(sourcePath.c_str(), image->path.c_str()))
    return Tell(MessageId::NoOverwriteOtherDrive), false;
  // Only the file that is the data track's own source may be written into.
  if (!SameFile(sourcePath.c_str(), t->sourcePath.c_str()))
    return Tell(MessageId::NoOverwriteNotSource), false;
  return true;
}

// The conditions of the final rename, before the source is touched: the
// output folder exists and can be written (the file system was checked
// above), and the image's name is free.
bool ConvertInPlace::RenamePossible(const std::string& sourcePath) {
  const std::string& imagePath = image_->path;
  std::string folder = FolderOf(imagePath.c_str());
  if (folder.empty()) folder = ".";
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    Tell(MessageId::CannotCreate, imagePath);
    return false;
  }
  if (PathExists(imagePath.c_str())) {
    ShowRenameFailed(EEXIST, sourcePath, imagePath);
    return false;
  }
  return true;
}

FileOutcome ConvertInPlace::Run(const std::string& sourcePath) {
  if (!RenamePossible(sourcePath)) return FileOutcome::RunEnded;
  const TrackRecord* t = image_->streams[0].track;
  image_->streams[0].dataOffset = int64_t(16) * t->blockSize;
  Progress().Begin(AudioBytesToPlace(image_));
  // The audio files first: the image names them once it exists.
  std::vector<std::string> placed;
  if (!PlaceAudioFiles(*this, image_, &placed)) return FileOutcome::RunEnded;
  FILE* file = fopen(sourcePath.c_str(), "rb+");
  if (!file) {
    Tell(MessageId::CannotOpen, sourcePath);
    RemovePlacedFiles(&placed);
    return FileOutcome::RunEnded;
  }
  bool written = WriteImageHeader(image_, file) && WriteImageHeader(image_, file);
  if (fclose(file) != 0 || !written) {
    ShowWriteFailed(sourcePath);
    RemovePlacedFiles(&placed);
    return FileOutcome::RunEnded;
  }
  if (!RenameNoReplace(sourcePath.c_str(), image_->path.c_str())) {
    ShowRenameFailed(errno, sourcePath, image_->path);
    RemovePlacedFiles(&placed);
    return FileOutcome::RunEnded;
  }
  Wrote(image_->path);
  return FileOutcome::Done;
}
