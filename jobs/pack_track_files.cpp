// Track files to image: the named file (a data image) and the WAV and MP3
// files of its folder become a new VZI image. Data tracks are copied into the
// image, uncompressed or coded as the settings ask; audio tracks are placed
// beside it as WAV files. The
// image is written under a temporary name and takes its own name only when
// it is complete, so an existing image is replaced in one step.
#include <dirent.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio_placement.h"
#include "byte_io.h"
#include "disc_image.h"
#include "output_file.h"
#include "path_utils.h"
#include "job.h"
#include "text_encoding.h"
#include "track_list.h"

namespace {

// The entries of a folder whose names end with `extension`, any letter case.
std::vector<std::string> FilesEndingWith(const std::string& folder, const char* extension) {
  std::vector<std::string> found;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return found;
  while (struct dirent* e = readdir(dir))
    if (HasExtension(e->d_name, extension) && strlen(e->d_name) > strlen(extension)) found.push_back(folder + e->d_name);
  closedir(dir);
  return found;
}

// Bytes the streams take in the image at most: the first track without its
// 16 unstored blocks, 2336-byte blocks stored as 2352-byte sectors, a
// compressed stream as all its chunks stored (2 bytes each) and its table.
// Without compressedToo only the uncompressed streams count: what a
// compressed one takes shows only as it is written.
uint64_t StoredBytes(const DiscImage* image, bool compressedToo = true) {
  uint64_t bytes = 0;
  for (int k = 0; k < image->streamCount; k++) {
    const TrackRecord* t = image->streams[k].track;
    const bool compressed = image->streams[k].method > vzi::kMethodNone;
    if (compressed && !compressedToo) continue;
    int64_t blocks = t->length - (t->number == 0 ? 16 : 0);
    if (blocks < 0) blocks = 0;
    bytes += uint64_t(blocks) * uint64_t(t->blockSize == 2336 ? 2352 : t->blockSize);
    if (compressed) bytes += uint64_t((blocks + 15) / 16) * 6 + 4;
  }
  return bytes;
}


// Stores the bytes of a source that ends inside its last block as one whole
// block, completed with zeros (paddedBytes of them). Result 1, 0 when reading
// or writing failed.
int AppendPaddedBlock(FILE* source, int64_t from, const TrackRecord& t, DiscImage* image) {
  const StreamRecord* s = TrackStream(t);
  std::vector<uint8_t> block(size_t(t.blockSize), 0);
  size_t tail = size_t(t.blockSize - s->paddedBytes);
  if (fseeko(source, from, SEEK_SET) != 0 || fread(block.data(), 1, tail, source) != tail) return 0;
  if (fwrite(block.data(), 1, block.size(), image->file) != block.size()) return 0;
  image->position += t.blockSize;
  return 1;
}

}  // namespace

int64_t Job::CopyDataTrack(DiscImage* image) {
  StreamRecord* s = image->currentStream;
  const TrackRecord* t = s->track;
  FILE* source = OpenRegularBuffered(t->sourcePath.c_str());
  if (!source) {
    ShowCannotOpen(t->sourcePath.c_str());
    return 0;
  }
  if (t->number == 0) {  // the system area is never stored
    fseeko(source, int64_t(16) * t->blockSize, SEEK_SET);
    s->blocksDone += 16;
    if (Options & kOptionVerbose) AdvanceProgress(int64_t(16) * t->blockSize);
  }
  if (s->method != vzi::kMethodNone) {
    bool done = CompressDataTrack(image, source, t->sourcePath, t->blockSize);
    CloseBuffered(source);
    if (!done) return 0;
    if (s->index + 1 < image->streamCount) {
      image->currentStream = s + 1;
      image->currentStream->dataOffset = ftello(image->file);
    }
    return s->blocksDone;
  }
  if (t->blockSize != 2336) {  // stored as they are: copied file to file
    struct stat st;
    int64_t from = ftello(source), copied = 0;
    int64_t whole = fstat(fileno(source), &st) == 0 ? (int64_t(st.st_size) - from) / t->blockSize : 0;
    int64_t before = ProgressPosition();
    CopyResult r = AppendDirect(fileno(source), from, whole > 0 ? whole * t->blockSize : 0, image->file, &copied,
                                [&](int64_t bytes) {
                                  if (!(Options & kOptionVerbose)) return;
                                  SetProgressPosition(before + bytes);
                                  ShowBlockCounter(s->blocksDone + bytes / t->blockSize, t->length);
                                });
    s->blocksDone += int(copied / t->blockSize);
    image->position += copied;
    if (r == CopyResult::Done && s->paddedBytes > 0 && !AppendPaddedBlock(source, from + copied, *t, image))
      r = CopyResult::WriteFailed;
    else if (r == CopyResult::Done && s->paddedBytes > 0)
      s->blocksDone++;
    CloseBuffered(source);
    if (r == CopyResult::WriteFailed) ShowWriteFailed(image->path);
    if (r != CopyResult::Done) return 0;
    if (s->index + 1 < image->streamCount) {
      image->currentStream = s + 1;
      image->currentStream->dataOffset = ftello(image->file);
    }
    return s->blocksDone;
  }
  BlockRun run{};
  run.blockSize = t->blockSize;
  run.sectorMode = s->sectorMode;
  run.buffer.resize(size_t(16) * size_t(t->blockSize));
  size_t got;
  while ((got = fread(run.buffer.data(), 1, run.buffer.size(), source)) > 0) {
    // A cut-short last block is stored whole, completed with zeros.
    size_t bs = size_t(t->blockSize), whole = (got + bs - 1) / bs * bs;
    if (whole > got) memset(run.buffer.data() + got, 0, whole - got);
    run.count = int(whole / bs);
    int wanted = run.count;
    if (WriteRun(&run, image) != wanted) {
      ShowWriteFailed(image->path);
      CloseBuffered(source);
      return 0;
    }
    if (Options & kOptionVerbose) {
      AdvanceProgress(int64_t(wanted) * t->blockSize);
      ShowBlockCounter(s->blocksDone, t->length);
    }
    if (PumpAndPoll()) {
      CloseBuffered(source);
      return 0;
    }
  }
  if (s->index + 1 < image->streamCount) {
    image->currentStream = s + 1;
    image->currentStream->dataOffset = ftello(image->file);
  }
  CloseBuffered(source);
  return s->blocksDone;
}

// The named file, the WAV files of its folder and (with MP3 recognition) its
// MP3 files, as far as an image holds them; the files past the limit are
// named to the user.
void Job::CollectTrackFiles(DiscImage* image, const std::string& path) {
  std::string folder = FolderOf(path.c_str());
  std::vector<std::string> candidates = FilesEndingWith(folder, ".wav");
  if (Options & kOptionMp3Tracks)
    for (std::string& mp3 : FilesEndingWith(folder, ".mp3")) candidates.push_back(std::move(mp3));
  std::sort(candidates.begin(), candidates.end());  // the names left out do not depend on the folder's order
  std::vector<std::string> leftOut;
  for (const std::string& file : candidates) {
    if (image->trackCount >= vzi::kMaxTracks) {
      leftOut.push_back(file);
      continue;
    }
    if (AddTrackFile(image, file.c_str())) continue;
    if (HasExtension(file.c_str(), ".wav"))
      ShowCannotAddWav(file);
    else
      ShowCannotAddMp3(file);
  }
  if (!leftOut.empty()) ShowTracksLeftOut(leftOut);
}

void Job::ReportBytesNotKept(const DiscImage* image) {
  for (int k = 0; k < image->streamCount; k++) {
    const StreamRecord& s = image->streams[k];
    if (s.paddedBytes > 0) ShowPaddedTail(s.track->sourcePath.c_str(), s.paddedBytes);
    if (s.systemAreaNonZero && s.track->number == 0) ShowSystemAreaNotKept(s.track->sourcePath.c_str());
  }
}

bool Job::ConvertTrackFilesToImage(const std::string& path) {
  auto image = NewDiscImage();
  InitImage(image.get());
  const char* p = path.c_str();
  const bool audioFile = HasExtension(p, ".mp3") || HasExtension(p, ".wav");
  if (audioFile && !PathExists(p)) {
    ShowCannotFind(path);
    EndRun();
  }
  if (HasExtension(p, ".mp3")) {
    Options |= kOptionMp3Tracks;
  } else if (!audioFile && !AddTrackFile(image.get(), p)) {
    ShowCannotAddIso(path);
    EndRun();
  }
  CollectTrackFiles(image.get(), path);
  if (image->trackCount == 0) EndRun();  // every file was refused, each with its message
  SortTracks(image.get());
  std::string base = WithoutTrackNumber(BaseName(path.c_str()));
  std::string folder = Settings->ImageOutputFolder(path);
  MakeImageFolder(folder);
  std::string out = folder + "/" + base + ".vzi";
  image->path = out;
  if (image->streamCount == 0 || image->streams[0].sourceFlag == 0) {
    memset(image->description, 0, sizeof image->description);
    std::string fitted = FitStoredText(base, vzi::kDescriptionBytes - 1);  // cut between characters
    memcpy(image->description, fitted.data(), fitted.size());
  }
  if (Options & kOptionReviewTracks) {
    if (!host_->ReviewTrackList(image.get(), 0)) EndRun();
    out = image->path;  // the editor may have named another file
  }
  if (!CheckTrackAddresses(image.get())) EndRun();
  ReportBytesNotKept(image.get());
  ChooseStreamCodings(image.get());
  if ((Options & kOptionInPlace) && !InPlacePossible(image.get(), path)) Options &= ~kOptionInPlace;
  std::vector<std::string> inputs{path};
  for (int k = 0; k < image->trackCount; k++) inputs.push_back(image->tracks[k].sourcePath.c_str());
  PlanAudioPlacement(image.get(), inputs);
  if (!BuildHeader(image.get()) || !BuildDirectory(image.get()) || StoredBytes(image.get()) + 10102 > UINT32_MAX) {
    ShowCannotDescribe(out);
    EndRun();
  }
  if (Options & kOptionInPlace) return ConvertInPlace(image.get(), path);
  OutputFile file;
  bool replace = false;
  int64_t bytes = int64_t(StoredBytes(image.get(), false)) + vzi::kFirstDataOffset + AudioBytesToPlace(image.get());
  if (!CreateImageFile(image.get(), out, bytes, &file, &replace)) EndRun();
  int64_t maximum = 0;
  for (int k = 0; k < image->streamCount; k++)
    maximum += int64_t(image->streams[k].track->length) * image->streams[k].track->blockSize;
  maximum += AudioBytesToPlace(image.get());
  SetProgressMaximum(maximum);
  if ((Options & kOptionVerbose) && maximum > 0) {
    SetProgressPosition(0);
    ShowProgressWindow();
  }
  SetConverting(true);
  if (!WriteImageHeader(image.get(), file.file())) {
    ShowWriteFailed(out);
    EndRun();
  }
  image->currentStream = &image->streams[0];
  for (int k = 0; k < image->streamCount; k++) {
    const TrackRecord* t = image->currentStream->track;
    if (Options & kOptionVerbose) {
      ShowFileName(t->sourcePath.c_str());
      ShowTrackCounter(t->number + 1, image->trackCount);
    }
    if (CopyDataTrack(image.get()) == 0) EndRun();
  }
  // The image names its audio files: they are in place before it takes its name.
  std::vector<std::string> placed;
  if (!PlaceAudioFiles(image.get(), &placed)) EndRun();
  if (!FinishImageFile(image.get(), &file, replace)) {
    RemovePlacedFiles(&placed);
    EndRun();
  }
  SetConverting(false);
  HideProgressWindow();
  return true;
}
