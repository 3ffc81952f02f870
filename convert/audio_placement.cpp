// Placing audio tracks beside an image: an MP3 source becomes a wrapped WAV
// file there, a WAV file from another folder is copied there, a WAV already
// there is left alone.
#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "byte_io.h"
#include "disc_image.h"
#include "path_utils.h"
#include "progress_window.h"

namespace {

// Brings the audio tracks of an image into the image's folder. PlaceAudioFiles walks the audio
// records, passes over those this test turns down, and hands the others to WrapMp3Track or
// CopyAudioFile by their extension. AudioBytesToPlace applies the same test, so its sum covers the
// same tracks.
bool NeedsPlacing(const DiscImage* image, const TrackRecord& t) {
  return HasExtension(t.sourcePath, ".mp3") || !SameFolder(t.sourcePath, image->path);
}

}  // namespace

int64_t TForm2::AudioBytesToPlace(const DiscImage* image) const {
  int64_t bytes = 0;
  for (int k = 0; k < image->audioCount; k++)
    if (NeedsPlacing(image, *image->audioFiles[k].track)) bytes += image->audioFiles[k].sourceInfo;
  return bytes;
}

void TForm2::WrapMp3Track(DiscImage* image, int k) {
  const TrackRecord& t = *image->audioFiles[k].track;
  // With the image in /out, /music/a.mp3 becomes /out/a.wav.
  std::string target = FolderOf(image->path) + ReplaceExtension(FileNamePart(t.sourcePath), ".wav");
  WrapMp3(t.sourcePath, target);
}

void TForm2::CopyAudioFile(DiscImage* image, int k) {
  const TrackRecord& t = *image->audioFiles[k].track;
  const AudioFileRecord& r = image->audioFiles[k];
  std::string source = t.sourcePath;
  std::string target = FolderOf(image->path) + FileNamePart(t.sourcePath);
  // Opening the target with "wb" empties it, so a source that is the same file would be lost
  // before it was read.
  if (SameFile(source.c_str(), target.c_str())) return;  // already where the image names it
  FILE* in = OpenBuffered(source.c_str(), "rb");
  if (!in) {
    ShowCannotOpen(source);
    exit(1);
  }
  FILE* out = OpenBuffered(target.c_str(), "wb");
  if (!out) {
    ShowCannotCreate(target);
    exit(1);
  }
  // 2,352,044 bytes over 1000 blocks give 2352 a block, so 1,176,000 bytes copied show as block
  // 500. A track of length 0 gives 0, which the callback tests before it divides.
  int64_t perBlock = t.length > 0 ? int64_t(r.sourceInfo) / t.length : 0;
  struct stat st;
  int64_t size = fstat(fileno(in), &st) == 0 ? int64_t(st.st_size) : 0, copied = 0;
  // The callback gets the bytes copied so far, not a step, so each position is counted from here.
  int64_t before = ProgressPosition();
  CopyResult result = AppendDirect(fileno(in), 0, size, out, &copied, [&](int64_t bytes) {
    if (!(Options & CF_VERBOSE)) return;
    SetProgressPosition(before + bytes);
    ShowBlockCounter(perBlock > 0 ? bytes / perBlock : 0, t.length);
  });
  if (result == CopyResult::WriteFailed) EndWithWriteFailure(target);
  if (result == CopyResult::Stopped) exit(1);  // the partial target stays
  CloseBuffered(in);
  // Buffered bytes may reach the disk only at the close, so a full disk can show up here first.
  if (CloseBuffered(out) != 0) EndWithWriteFailure(target);
}

void TForm2::PlaceAudioFiles(DiscImage* image) {
  for (int k = 0; k < image->audioCount; k++) {
    const TrackRecord& t = *image->audioFiles[k].track;
    if (!NeedsPlacing(image, t)) continue;
    if (Options & CF_VERBOSE) {
      ShowFileName(t.sourcePath);
      ShowTrackCounter(t.number + 1, image->trackCount);
    }
    if (HasExtension(t.sourcePath, ".mp3"))
      WrapMp3Track(image, k);
    else
      CopyAudioFile(image, k);
  }
}
