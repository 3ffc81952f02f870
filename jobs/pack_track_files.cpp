// Packing track files (see pack_track_files.h).
#include "pack_track_files.h"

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
#include "compress_track.h"
#include "convert_in_place.h"
#include "new_image.h"
#include "text_encoding.h"
#include "track_list.h"

namespace {

// The entries of a folder whose names end with `extension`, any letter case.
std::vector<std::string> FilesEndingWith(const std::string& folder, const char* extension) {
  std::vector<std::string> found;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return found;
  while (struct dirent* e = readdir(dir))
    if (HasExtension(e->d_name, extension) && strlen(e->d_name) > strlen(extension))
      found.push_back(folder + e->d_name);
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

// Sets the next stream to be written where the image file now ends.
void MoveToNextStream(DiscImage* image) {
  StreamRecord* s = image->currentStream;
  if (s->index + 1 >= image->streamCount) return;
  image->currentStream = s + 1;
  image->currentStream->dataOffset = ftello(image->file);
}

}  // namespace

// Blocks stored as they are: copied file to file.
bool PackTrackFiles::CopyWholeBlocks(DiscImage* image, FILE* source) {
  StreamRecord* s = image->currentStream;
  const TrackRecord* t = s->track;
  struct stat st;
  int64_t from = ftello(source), copied = 0;
  int64_t whole = fstat(fileno(source), &st) == 0 ? (int64_t(st.st_size) - from) / t->blockSize : 0;
  CopyResult r = AppendDirect(
      fileno(source), from, whole > 0 ? whole * t->blockSize : 0, image->file, &copied,
      [&](int64_t bytes) { Progress().ShowBlocks(s->blocksDone + bytes / t->blockSize, t->length); });
  s->blocksDone += int(copied / t->blockSize);
  image->position += copied;
  if (r == CopyResult::Done && s->paddedBytes > 0 && !AppendPaddedBlock(source, from + copied, *t, image))
    r = CopyResult::WriteFailed;
  else if (r == CopyResult::Done && s->paddedBytes > 0)
    s->blocksDone++;
  if (r == CopyResult::WriteFailed) ShowWriteFailed(image->path);
  return r == CopyResult::Done;
}

// 2336-byte blocks, stored as 2352-byte sectors, run by run.
bool PackTrackFiles::Copy2336Blocks(DiscImage* image, FILE* source) {
  StreamRecord* s = image->currentStream;
  const TrackRecord* t = s->track;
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
      return false;
    }
    Progress().Add(int64_t(wanted) * t->blockSize);
    Progress().ShowBlocks(s->blocksDone, t->length);
    if (Stopped()) return false;
  }
  return true;
}

bool PackTrackFiles::CopyDataTrack(DiscImage* image) {
  StreamRecord* s = image->currentStream;
  const TrackRecord* t = s->track;
  BufferedFile opened = OpenRegularBuffered(t->sourcePath.c_str());
  FILE* source = opened.get();
  if (!source) {
    Tell(MessageId::CannotOpen, t->sourcePath.c_str());
    return false;
  }
  if (t->number == 0) {  // the system area is never stored
    fseeko(source, int64_t(16) * t->blockSize, SEEK_SET);
    s->blocksDone += 16;
    Progress().Add(int64_t(16) * t->blockSize);
  }
  bool done = s->method != vzi::kMethodNone ? CompressDataTrack(*this, image, source, t->sourcePath)
              : t->blockSize != 2336        ? CopyWholeBlocks(image, source)
                                            : Copy2336Blocks(image, source);
  opened.Close();
  if (done) MoveToNextStream(image);
  return done;
}

void PackTrackFiles::CollectTrackFiles(DiscImage* image, const std::string& path, bool mp3Tracks) {
  std::string folder = FolderOf(path.c_str());
  std::vector<std::string> candidates = FilesEndingWith(folder, ".wav");
  if (mp3Tracks)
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
      Tell(MessageId::CannotAddWav, file);
    else
      Tell(MessageId::CannotAddMp3, file);
  }
  if (!leftOut.empty()) Tell(MessageId::TracksLeftOut, leftOut.size(), OneLineEach(leftOut));
}

void PackTrackFiles::ReportBytesNotKept(const DiscImage* image) {
  for (int k = 0; k < image->streamCount; k++) {
    const StreamRecord& s = image->streams[k];
    if (s.paddedBytes > 0) Tell(MessageId::PaddedTail, s.track->sourcePath.c_str(), s.paddedBytes);
    if (s.systemAreaNonZero && s.track->number == 0 && s.track->blockSize == 2352)
      Tell(MessageId::SystemAreaNotRebuilt, s.track->sourcePath, s.systemAreaNonZero - 1);
    else if (s.systemAreaNonZero && s.track->number == 0)
      Tell(MessageId::SystemAreaNotKept, s.track->sourcePath.c_str());
  }
}

FileOutcome PackTrackFiles::CollectTracks(DiscImage* image, const std::string& path) {
  const char* p = path.c_str();
  const bool audioFile = HasExtension(p, ".mp3") || HasExtension(p, ".wav");
  if (audioFile && !PathExists(p)) {
    Tell(MessageId::CannotFind, path);
    return FileOutcome::RunEnded;
  }
  // An MP3 file named picks up the MP3 files of its folder.
  const bool mp3Tracks = Options.mp3Tracks || HasExtension(p, ".mp3");
  if (!audioFile && !AddTrackFile(image, p)) {
    Tell(MessageId::CannotAddIso, path);
    return FileOutcome::RunEnded;
  }
  CollectTrackFiles(image, path, mp3Tracks);
  if (image->trackCount == 0) return FileOutcome::RunEnded;  // every file was refused, each with its message
  SortTracks(image);
  return FileOutcome::Done;
}

FileOutcome PackTrackFiles::PrepareImage(DiscImage* image, const std::string& path) {
  std::string base = WithoutTrackNumber(BaseName(path.c_str()));
  std::string folder = Options.ImageOutputFolder(path);
  MakeImageFolder(*this, folder);
  image->path = folder + "/" + base + ".vzi";
  if (image->streamCount == 0 || image->streams[0].sourceIsIsoVolume == 0) {
    memset(image->description, 0, sizeof image->description);
    std::string fitted = FitStoredText(base, vzi::kDescriptionBytes - 1);  // cut between characters
    memcpy(image->description, fitted.data(), fitted.size());
  }
  // The editor may name another file.
  if (Options.reviewTracks && !Host()->ReviewTrackList(image, 0)) return FileOutcome::RunEnded;
  if (!CheckTrackAddresses(*this, image)) return FileOutcome::RunEnded;
  ReportBytesNotKept(image);
  ChooseStreamCodings(*this, image);
  return FileOutcome::Done;
}

FileOutcome PackTrackFiles::WriteImage(DiscImage* image) {
  const std::string out = image->path;
  OutputFile file;
  bool replace = false;
  int64_t bytes = int64_t(StoredBytes(image, false)) + vzi::kFirstDataOffset + AudioBytesToPlace(image);
  if (!CreateImageFile(*this, image, out, bytes, &file, &replace)) return FileOutcome::RunEnded;
  int64_t total = AudioBytesToPlace(image);
  for (int k = 0; k < image->streamCount; k++)
    total += int64_t(image->streams[k].track->length) * image->streams[k].track->blockSize;
  Progress().Begin(total);
  if (!WriteImageHeader(image, file.file())) {
    ShowWriteFailed(out);
    return FileOutcome::RunEnded;
  }
  image->currentStream = &image->streams[0];
  for (int k = 0; k < image->streamCount; k++) {
    const TrackRecord* t = image->currentStream->track;
    Progress().ShowFile(t->sourcePath.c_str());
    Progress().ShowTrack(t->number + 1, image->trackCount);
    if (!CopyDataTrack(image)) return FileOutcome::RunEnded;
  }
  // The image names its audio files: they are in place before it takes its name.
  std::vector<std::string> placed;
  if (!PlaceAudioFiles(*this, image, &placed)) return FileOutcome::RunEnded;
  if (!FinishImageFile(*this, image, &file, replace)) {
    RemovePlacedFiles(&placed);
    return FileOutcome::RunEnded;
  }
  return FileOutcome::Done;
}

FileOutcome PackTrackFiles::Run(const std::string& path) {
  auto image = NewDiscImage();
  InitImage(image.get());
  FileOutcome collected = CollectTracks(image.get(), path);
  if (collected != FileOutcome::Done) return collected;
  FileOutcome prepared = PrepareImage(image.get(), path);
  if (prepared != FileOutcome::Done) return prepared;
  ConvertInPlace inPlace(Host(), Options, image.get());
  const bool overwrite = Options.inPlace && inPlace.Possible(path);
  std::vector<std::string> inputs{path};
  for (int k = 0; k < image->trackCount; k++) inputs.push_back(image->tracks[k].sourcePath.c_str());
  PlanAudioPlacement(image.get(), inputs);
  if (!BuildHeader(image.get()) || !BuildDirectory(image.get()) ||
      StoredBytes(image.get()) + vzi::kFirstDataOffset > UINT32_MAX) {
    Tell(MessageId::CannotDescribe, image->path);
    return FileOutcome::RunEnded;
  }
  if (overwrite) return inPlace.Start(path);
  return WriteImage(image.get());
}
