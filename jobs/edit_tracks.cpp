// Track editing (see edit_tracks.h).
#include "edit_tracks.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "byte_io.h"
#include "audio_placement.h"
#include "disc_image.h"
#include "new_image.h"

// Applies the user's edits of an image's audio tracks by one of two routes, which Run picks from
// the first stream's data offset. If the data starts too low, BeginTemporary writes a header and
// shifted chunk table, CopyIntoTemporary appends the data and Finish commits the new file over the
// image. Otherwise the image is closed and Finish has its header rewritten in place. The steps
// share image_ and temp_, and the copy starts at the read position left in the open image, so
// their order matters.
EditTracks::EditTracks(JobHost* host, const ConversionOptions& options) : Job(host, options) {}

EditTracks::~EditTracks() = default;

// Copies the rest of the image file into the temporary file.
Job::CopyResult EditTracks::CopyIntoTemporary(int64_t size, const std::string& imagePath) {
  const TrackRecord* t = image_->streams[0].track;
  // Used only to turn bytes into blocks for the display: 2048000 bytes over a length of 1000 give
  // 2048 a block. It is 0 for a zero length or fewer bytes than blocks, and the display then stays
  // at block 0.
  int64_t perBlock = t->length > 0 ? size / t->length : 0;
  Progress().ShowFile(imagePath);
  Progress().ShowTrack(t->number + 1, image_->trackCount);
  std::vector<uint8_t> piece(32768);
  size_t got;
  int64_t done = 0;
  // Runs to the end of the image file; `size` does not bound it.
  while ((got = fread(piece.data(), 1, piece.size(), image_->file)) > 0) {
    if (fwrite(piece.data(), 1, got, temp_.file()) != got) return CopyResult::WriteFailed;
    done += int64_t(got);
    Progress().Add(int64_t(got));
    Progress().ShowBlocks(perBlock > 0 ? done / perBlock : 0, t->length);
    if (Stopped()) return CopyResult::Stopped;
  }
  return CopyResult::Done;
}

bool EditTracks::RewriteImageHeader(const std::string& imagePath) {
  FILE* update = fopen(imagePath.c_str(), "rb+");
  if (!update) {
    Tell(MessageId::CannotOpen, imagePath);
    return false;
  }
  bool written = WriteImageHeader(image_.get(), update) && fflush(update) == 0 && fsync(fileno(update)) == 0;
  // The close runs even after a failed write, and its own failure counts as one too.
  if (fclose(update) != 0) written = false;
  if (!written) ShowWriteFailed(imagePath);
  return written;
}

bool EditTracks::BeginTemporary(const std::string& imagePath, int64_t* size) {
  if (!temp_.Create(imagePath)) {
    Tell(MessageId::CannotCreateTemp, imagePath + ".new");
    return false;
  }
  ShowLeftover(temp_);
  ChunkTable table;
  int n = ReadChunkTable(image_.get(), &table);
  image_->streams[0].dataOffset = vzi::kFirstDataOffset;
  bool written = WriteImageHeader(image_.get(), temp_.file());
  if (n > 0) {
    // The table now lies at 10102 and the chunks directly behind it.
    uint32_t delta = uint32_t(4 * n + vzi::kFirstDataOffset) - table.values[0];
    // One shift fits every entry, as the chunks keep their spacing. With 100 entries the first
    // chunk lands at 400 + 10102 = 10502; if it was at 700, the shift is 9802 and an entry of 2700
    // becomes 12502.
    for (uint32_t v : table.values) written = written && WriteU32LE(v + delta, temp_.file());
    *size = int64_t(table.values[size_t(n) - 1]) - table.values[0];
  } else {
    const TrackRecord* t = image_->streams[0].track;
    *size = int64_t(t->length - 16) * t->blockSize;
  }
  if (!written) ShowWriteFailed(temp_.temporaryPath());
  return written;
}

// The audio files first (the image names them), then the image changes.
FileOutcome EditTracks::Finish(const std::string& imagePath, bool throughTemporary) {
  std::vector<std::string> placed;
  if (!PlaceAudioFiles(*this, image_.get(), &placed)) return FileOutcome::RunEnded;
  const std::string temporaryPath = temp_.temporaryPath();  // the buffered rest is written at the commit
  bool done = throughTemporary ? temp_.Commit(true) == 1 : RewriteImageHeader(imagePath);
  if (throughTemporary && !done) ShowWriteFailed(temporaryPath);
  if (!done) {
    // The image did not take the new track list, so the audio files placed for it are removed
    // again.
    RemovePlacedFiles(&placed);
    return FileOutcome::RunEnded;
  }
  Wrote(imagePath);
  return FileOutcome::Done;
}

FileOutcome EditTracks::Run(const std::string& imagePath) {
  image_ = NewDiscImage();
  if (!OpenImage(imagePath.c_str(), image_.get())) {
    Tell(MessageId::CannotOpenImage, imagePath);
    return FileOutcome::Failed;
  }
  if (!Host()->ReviewTrackList(image_.get(), 1)) return FileOutcome::RunEnded;
  image_->path = imagePath.c_str();  // the output name cannot change here
  if (!CheckTrackAddresses(*this, image_.get())) return FileOutcome::RunEnded;
  std::vector<std::string> inputs{imagePath};
  for (int k = 0; k < image_->trackCount; k++) inputs.push_back(image_->tracks[k].sourcePath.c_str());
  PlanAudioPlacement(image_.get(), inputs);
  const bool throughTemporary =
      image_->streamCount > 0 && image_->streams[0].dataOffset < vzi::kFirstDataOffset;
  int64_t size = 0;
  if (throughTemporary && !BeginTemporary(imagePath, &size)) return FileOutcome::RunEnded;
  // RewriteImageHeader opens the file anew by path; the other route still needs this handle for
  // the copy.
  if (!throughTemporary) CloseImage(image_.get());
  // In place, `size` is still 0, so only audio bytes count.
  Progress().Begin(size + AudioBytesToPlace(image_.get()));
  if (throughTemporary) {
    CopyResult copied = CopyIntoTemporary(size, imagePath);
    CloseImage(image_.get());
    // A stop gets no message here and returns Failed, while a failed write ends the run.
    if (copied == CopyResult::WriteFailed) ShowWriteFailed(temp_.temporaryPath());
    // Stopped: the image is untouched and the temporary file goes with temp_.
    if (copied != CopyResult::Done)
      return copied == CopyResult::Stopped ? FileOutcome::Failed : FileOutcome::RunEnded;
  }
  return Finish(imagePath, throughTemporary);
}
