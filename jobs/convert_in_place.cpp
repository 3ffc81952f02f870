// In-place conversion of a single data track file: the VZI header and
// directory are written over the file's first 10102 bytes (its system area,
// which an image never stores) and the file is renamed to the image's name.
// Everything the rename needs is checked before the first byte is written,
// so a refusal leaves the user's file exactly as it was.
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
#include "job.h"

bool Job::InPlacePossible(const DiscImage* image, const std::string& sourcePath) {
  // A compressed image cannot keep the source's bytes where they are.
  if (image->streamCount > 0 && image->streams[0].method != vzi::kMethodNone)
    return ShowNoOverwriteCompressed(), false;
  if (image->streamCount >= 2) return ShowNoOverwriteMultipleData(), false;
  if (image->streamCount == 0) return ShowNoOverwriteAudioCd(), false;
  const TrackRecord* t = image->streams[0].track;
  if (t->number != 0) return ShowNoOverwriteCdExtra(), false;
  if (t->blockSize == 2336) return ShowNoOverwrite2336(), false;
  // The header would overwrite what the system area holds; and a cut-short
  // last block cannot be completed inside the user's file.
  if (image->streams[0].systemAreaNonZero) return ShowNoOverwriteSystemArea(), false;
  if (image->streams[0].paddedBytes > 0) return ShowNoOverwritePadded(), false;
  if (!SameDrive(sourcePath.c_str(), image->path.c_str())) return ShowNoOverwriteOtherDrive(), false;
  // Only the file that is the data track's own source may be written into.
  if (!SameFile(sourcePath.c_str(), t->sourcePath.c_str())) {
    MessageText = IsJapanese ? "データトラックが指定されたファイルではないため上書きモード変換できません\n\n通常の変換を行います"
                             : "Overwrite conversion is disabled: the data track is not the file given\n\nnormal conversion will be executed";
    host_->Tell(MessageRequest{IsJapanese ? "報告" : "REPORT", MessageText, MsgIcon::Information, MsgButtons::Ok});
    return false;
  }
  return true;
}

// The conditions of the final rename, before the source is touched: the
// output folder exists and can be written (the file system was checked
// above), and the image's name is free.
bool Job::InPlaceRenamePossible(const std::string& sourcePath, const std::string& imagePath) {
  std::string folder = FolderOf(imagePath.c_str());
  if (folder.empty()) folder = ".";
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    ShowCannotCreate(imagePath);
    return false;
  }
  if (PathExists(imagePath.c_str())) {
    ShowRenameFailed(EEXIST, sourcePath, imagePath);
    return false;
  }
  return true;
}

bool Job::ConvertInPlace(DiscImage* image, const std::string& sourcePath) {
  if (!InPlaceRenamePossible(sourcePath, image->path)) EndRun();
  const TrackRecord* t = image->streams[0].track;
  image->streams[0].dataOffset = int64_t(16) * t->blockSize;
  int64_t maximum = AudioBytesToPlace(image);
  SetProgressMaximum(maximum);
  if ((Options & kOptionVerbose) && maximum > 0) {
    SetProgressPosition(0);
    ShowProgressWindow();
  }
  SetConverting(true);
  // The audio files first: the image names them once it exists.
  std::vector<std::string> placed;
  if (!PlaceAudioFiles(image, &placed)) EndRun();
  FILE* file = fopen(sourcePath.c_str(), "rb+");
  if (!file) {
    ShowCannotOpen(sourcePath);
    RemovePlacedFiles(&placed);
    EndRun();
  }
  bool written = WriteImageHeader(image, file) && WriteImageHeader(image, file);
  if (fclose(file) != 0 || !written) {
    ShowWriteFailed(sourcePath);
    RemovePlacedFiles(&placed);
    EndRun();
  }
  if (!RenameNoReplace(sourcePath.c_str(), image->path.c_str())) {
    ShowRenameFailed(errno, sourcePath, image->path);
    RemovePlacedFiles(&placed);
    EndRun();
  }
  SetConverting(false);
  HideProgressWindow();
  return true;
}
