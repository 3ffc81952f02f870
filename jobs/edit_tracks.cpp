// Track editing of an existing image: the user changes its audio tracks in
// the track list editor, then the header and directory are written again,
// in place for a multi-track image, or into a new multi-track image that
// replaces a single-track one (its data, and the chunk table of a compressed
// track, moved behind the new directory). The audio files are placed first
// and the image changes last; a new image replaces the old one atomically.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "byte_io.h"
#include "audio_placement.h"
#include "disc_image.h"
#include "output_file.h"
#include "job.h"


// Copies the rest of the image file into the temporary file.
Job::CopyResult Job::CopyIntoTemporary(DiscImage* image, FILE* temp, int64_t size, const std::string& imagePath) {
  const TrackRecord* t = image->streams[0].track;
  int64_t perBlock = t->length > 0 ? size / t->length : 0;
  if (Options & kOptionVerbose) {
    ShowFileName(imagePath);
    ShowTrackCounter(t->number + 1, image->trackCount);
  }
  std::vector<uint8_t> piece(32768);
  size_t got;
  while ((got = fread(piece.data(), 1, piece.size(), image->file)) > 0) {
    if (fwrite(piece.data(), 1, got, temp) != got) return CopyResult::WriteFailed;
    if (Options & kOptionVerbose) {
      AdvanceProgress(int64_t(got));
      ShowBlockCounter(perBlock > 0 ? ProgressPosition() / perBlock : 0, t->length);
    }
    if (PumpAndPoll()) return CopyResult::Stopped;
  }
  return CopyResult::Done;
}

// A multi-track image keeps its data where it is: only its header and
// directory are written again, in place, after the audio files are there.
bool Job::RewriteImageHeader(DiscImage* image, const std::string& imagePath) {
  FILE* update = fopen(imagePath.c_str(), "rb+");
  if (!update) {
    ShowCannotOpen(imagePath);
    return false;
  }
  bool written = WriteImageHeader(image, update) && fflush(update) == 0 && fsync(fileno(update)) == 0;
  if (fclose(update) != 0) written = false;
  if (!written) ShowWriteFailed(imagePath);
  return written;
}

bool Job::EditImageTracks(const std::string& imagePath) {
  auto image = NewDiscImage();
  if (!OpenImage(imagePath.c_str(), image.get())) {
    ShowCannotOpenImage(imagePath);
    return false;
  }
  if (!host_->ReviewTrackList(image.get(), 1)) EndRun();
  image->path = imagePath.c_str();  // the output name cannot change here
  if (!CheckTrackAddresses(image.get())) EndRun();
  std::vector<std::string> inputs{imagePath};
  for (int k = 0; k < image->trackCount; k++) inputs.push_back(image->tracks[k].sourcePath.c_str());
  PlanAudioPlacement(image.get(), inputs);

  bool throughTemporary = image->streamCount > 0 && image->streams[0].dataOffset < vzi::kFirstDataOffset;
  OutputFile temp;
  int64_t size = 0;
  if (throughTemporary) {
    if (!temp.Create(imagePath)) {
      ShowCannotCreateTemp(imagePath + ".new");
      EndRun();
    }
    ShowLeftover(temp);
    ChunkTable table;
    int n = ReadChunkTable(image.get(), &table);
    image->streams[0].dataOffset = vzi::kFirstDataOffset;
    bool written = WriteImageHeader(image.get(), temp.file());
    if (n > 0) {
      // The table now lies at 10102 and the chunks directly behind it.
      uint32_t delta = uint32_t(4 * n + vzi::kFirstDataOffset) - table.values[0];
      for (uint32_t v : table.values) written = written && WriteU32LE(v + delta, temp.file());
      size = int64_t(table.values[size_t(n) - 1]) - table.values[0];
    } else {
      const TrackRecord* t = image->streams[0].track;
      size = int64_t(t->length - 16) * t->blockSize;
    }
    if (!written) {
      ShowWriteFailed(temp.temporaryPath());
      EndRun();
    }
  } else {
    CloseImage(image.get());
  }
  int64_t maximum = size + AudioBytesToPlace(image.get());
  SetProgressMaximum(maximum);
  if ((Options & kOptionVerbose) && maximum > 0) {
    SetProgressPosition(0);
    ShowProgressWindow();
  }
  SetConverting(true);
  if (throughTemporary) {
    CopyResult copied = CopyIntoTemporary(image.get(), temp.file(), size, imagePath);
    CloseImage(image.get());
    if (copied != CopyResult::Done) {
      SetConverting(false);
      if (copied == CopyResult::WriteFailed) {
        ShowWriteFailed(temp.temporaryPath());
        EndRun();
      }
      return false;  // stopped: the image is untouched and the temporary file goes with `temp`
    }
  }
  // The image names its audio files: they are in place before it changes.
  std::vector<std::string> placed;
  if (!PlaceAudioFiles(image.get(), &placed)) EndRun();
  const std::string temporaryPath = temp.temporaryPath();  // the buffered rest is written at the commit
  bool done = throughTemporary ? temp.Commit(true) == 1 : RewriteImageHeader(image.get(), imagePath);
  if (throughTemporary && !done) ShowWriteFailed(temporaryPath);
  if (!done) {
    RemovePlacedFiles(&placed);
    EndRun();
  }
  SetConverting(false);
  HideProgressWindow();
  return true;
}
