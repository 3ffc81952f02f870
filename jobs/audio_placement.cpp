// Placing audio tracks beside an image: an MP3 source becomes a wrapped WAV
// file there, a WAV file from another folder is copied there, a WAV already
// there is left alone. Every destination is decided before anything is
// written, so two tracks never share a file and no file of the user's is
// written over: a name that is taken gets a free one (song_2.wav, ...).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "audio_placement.h"
#include "byte_io.h"
#include "disc_image.h"
#include "output_file.h"
#include "path_utils.h"
#include "job.h"
#include "wrap_mp3.h"

namespace {

// An MP3 needs a WAV made from it even when it already lies beside the image; a WAV needs placing
// only when it lies elsewhere.
bool NeedsPlacing(const DiscImage* image, const TrackRecord& t) {
  return HasExtension(t.sourcePath.c_str(), ".mp3") || !SameFolder(t.sourcePath.c_str(), image->path.c_str());
}

}  // namespace

std::string FreeFileName(const std::string& folder, const std::string& wanted,
                         const std::set<std::string>& taken) {
  std::string stem = BaseName(wanted.c_str()), extension = wanted.substr(stem.size());
  std::string name = wanted;
  // Both tests are needed: `taken` holds names planned but not yet written, PathExists finds those
  // on disk. With song.wav planned and song_2.wav on disk the result is song_3.wav. The name isn't
  // reserved here, so the caller adds it to `taken`.
  for (int n = 2; taken.count(name) || PathExists((folder + name).c_str()); n++)
    name = stem + "_" + std::to_string(n) + extension;
  return name;
}

// Meaningful only after PlanAudioPlacement, and for a track whose placedName isn't empty;
// otherwise the result is just the folder.
std::string PlacedAudioPath(const DiscImage* image, int k) {
  const AudioFileRecord& a = image->audioFiles[k];
  return FolderOf(image->path.c_str()) + a.placedName;
}

// Names that stay in use are gathered over all tracks before the first new name is chosen, so an
// early track can't claim the name of a later one's file. An empty placedName afterwards marks a
// track left where it is.
void PlanAudioPlacement(DiscImage* image, const std::vector<std::string>& inputs) {
  const std::string folder = FolderOf(image->path.c_str());
  std::set<std::string> taken;
  for (int k = 0; k < image->audioCount; k++) {
    AudioFileRecord& a = image->audioFiles[k];
    a.placedName[0] = '\0';
    if (!NeedsPlacing(image, *a.track)) taken.insert(FileNamePart(a.track->sourcePath.c_str()));
  }
  for (const std::string& input : inputs)
    if (SameFolder(input.c_str(), image->path.c_str())) taken.insert(FileNamePart(input.c_str()));
  for (int k = 0; k < image->audioCount; k++) {
    AudioFileRecord& a = image->audioFiles[k];
    if (!NeedsPlacing(image, *a.track)) continue;
    std::string name =
        FreeFileName(folder, ReplaceExtension(FileNamePart(a.track->sourcePath.c_str()), ".wav"), taken);
    // Nothing is written yet, so PathExists can't see this choice: a/song.mp3 and b/song.mp3
    // become song.wav and song_2.wav only because the first is recorded here.
    taken.insert(name);
    snprintf(a.placedName, sizeof a.placedName, "%s", name.c_str());
  }
}

int64_t AudioBytesToPlace(const DiscImage* image) {
  int64_t bytes = 0;
  for (int k = 0; k < image->audioCount; k++)
    if (image->audioFiles[k].placedName[0]) bytes += image->audioFiles[k].sourceBytes;
  return bytes;
}

namespace {

bool CopyAudioFile(Job& job, DiscImage* image, int k, OutputFile* out) {
  const TrackRecord& t = *image->audioFiles[k].track;
  const AudioFileRecord& r = image->audioFiles[k];
  const std::string target = PlacedAudioPath(image, k);
  // The source is opened before the target is created, so a source that can't be opened leaves no
  // new file behind.
  int in = OpenRegularForReading(t.sourcePath.c_str());
  if (in < 0) {
    job.Tell(MessageId::CannotOpen, t.sourcePath.c_str());
    return false;
  }
  if (!out->Create(target)) {
    ::close(in);
    job.Tell(MessageId::CannotCreate, target);
    return false;
  }
  job.ShowLeftover(*out);
  // Progress counts blocks while the copy counts bytes: 2,352,000 bytes over 1,000 blocks give
  // 2352 per block, so 1,176,000 copied bytes show as 500.
  int64_t perBlock = t.length > 0 ? int64_t(r.sourceBytes) / t.length : 0;
  struct stat st;
  int64_t size = fstat(in, &st) == 0 ? int64_t(st.st_size) : 0, copied = 0;
  Job::CopyResult result = job.AppendDirect(in, 0, size, out->file(), &copied, [&](int64_t bytes) {
    job.Progress().ShowBlocks(perBlock > 0 ? bytes / perBlock : 0, t.length);
  });
  ::close(in);
  if (result == Job::CopyResult::WriteFailed) job.ShowWriteFailed(target);
  return result == Job::CopyResult::Done;
}

}  // namespace

// Whatever *placed already holds is deleted too on a failure, so the caller should pass a list
// without files that must survive.
bool PlaceAudioFiles(Job& job, DiscImage* image, std::vector<std::string>* placed) {
  for (int k = 0; k < image->audioCount; k++) {
    const TrackRecord& t = *image->audioFiles[k].track;
    if (!image->audioFiles[k].placedName[0]) continue;
    std::string target = PlacedAudioPath(image, k);
    job.Progress().ShowFile(target);
    job.Progress().ShowTrack(t.number + 1, image->trackCount);
    OutputFile out;
    bool written = HasExtension(t.sourcePath.c_str(), ".mp3") ? WrapMp3Into(job, t.sourcePath, target, &out)
                                                              : CopyAudioFile(job, image, k, &out);
    if (written && !out.Commit(false)) {
      job.ShowCommitFailed(out);
      written = false;
    }
    if (!written) {
      RemovePlacedFiles(placed);
      return false;
    }
    // Listed only after Commit succeeds, so a later failure removes finished files and not a
    // target that was never put in place.
    placed->push_back(target);
    job.Wrote(target);
  }
  return true;
}

void RemovePlacedFiles(std::vector<std::string>* placed) {
  for (const std::string& path : *placed) unlink(path.c_str());
  placed->clear();
}
