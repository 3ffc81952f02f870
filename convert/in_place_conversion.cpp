// In-place conversion of a single data track file: the VZI header and
// directory are written over the file's first 10102 bytes (its system area,
// which an image never stores) and the file is renamed to the image's name.
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstdio>

#include "byte_io.h"
#include "disc_image.h"
#include "path_utils.h"
#include "progress_window.h"

bool TForm2::InPlacePossible(const DiscImage* image, const std::string& sourcePath) {
  if (image->streamCount >= 2) return ShowNoOverwriteMultipleData(), false;
  if (image->streamCount == 0) return ShowNoOverwriteAudioCd(), false;
  const TrackRecord* t = image->streams[0].track;
  if (t->number != 0) return ShowNoOverwriteCdExtra(), false;
  if (t->blockSize == 2336) return ShowNoOverwrite2336(), false;
  if (!SameDrive(sourcePath.c_str(), image->path)) return ShowNoOverwriteOtherDrive(), false;
  // Only the file that is the data track's own source may be written into.
  if (!SameFile(sourcePath.c_str(), t->sourcePath)) {
    MessageText = IsJapanese ? "データトラックが指定されたファイルではないため上書きモード変換できません\n\n通常の変換を行います"
                             : "Overwrite conversion is disabled: the data track is not the file given\n\nnormal conversion will be executed";
    ShowMessage(MessageRequest{IsJapanese ? "報告" : "REPORT", MessageText, MsgIcon::Information, MsgButtons::Ok});
    return false;
  }
  return true;
}

void TForm2::ConvertInPlace(DiscImage* image, const std::string& sourcePath) {
  // The name must be free before the source is touched: a rename would
  // otherwise replace the existing file without a word.
  if (PathExists(image->path)) {
    ShowRenameFailed(EEXIST, sourcePath, image->path);
    exit(1);
  }
  FILE* file = fopen(sourcePath.c_str(), "rb+");
  if (!file) {
    ShowCannotOpen(sourcePath);
    exit(1);
  }
  const TrackRecord* t = image->streams[0].track;
  image->streams[0].dataOffset = int64_t(16) * t->blockSize;
  int64_t maximum = AudioBytesToPlace(image);
  SetProgressMaximum(maximum);
  if ((Options & CF_VERBOSE) && maximum > 0) {
    SetProgressPosition(0);
    ShowProgressWindow();
  }
  Converting = true;
  bool written = WriteImageHeader(image, file) && WriteImageHeader(image, file);
  if (fclose(file) != 0 || !written) {
    ShowWriteFailed(sourcePath);
    exit(1);
  }
  if (renameat2(AT_FDCWD, sourcePath.c_str(), AT_FDCWD, image->path, RENAME_NOREPLACE) != 0) {
    int error = errno;
    if (error != EINVAL || rename(sourcePath.c_str(), image->path) != 0) {  // EINVAL: no such rename here
      ShowRenameFailed(error, sourcePath, image->path);
      exit(1);
    }
  }
  PlaceAudioFiles(image);
  Converting = false;
  HideProgressWindow();
}
