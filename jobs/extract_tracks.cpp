// Image to track images (see extract_tracks.h).
#include "extract_tracks.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "byte_io.h"
#include "disc_image.h"
#include "output_file.h"
#include "output_names.h"
#include "path_utils.h"
#include "vzi_source.h"

namespace {

// Writes the run's blocks, each cut to outputSize bytes from offset.
bool WriteRunBlocks(FILE* file, const BlockRun& run, int outputSize, int offset) {
  if (outputSize == run.blockSize) {  // whole blocks: one write
    size_t bytes = size_t(run.count) * size_t(run.blockSize);
    return fwrite(run.buffer.data(), 1, bytes, file) == bytes;
  }
  for (int i = 0; i < run.count; i++) {
    const uint8_t* block = run.buffer.data() + size_t(i) * size_t(run.blockSize) + size_t(offset);
    if (fwrite(block, 1, size_t(outputSize), file) != size_t(outputSize)) return false;
  }
  return true;
}

int64_t TotalBytes(const DiscImage* image) {
  int64_t total = 0;
  for (int k = 0; k < image->streamCount; k++)
    total += int64_t(image->streams[k].track->length) * image->streams[k].track->blockSize;
  return total;
}

}  // namespace

std::string ExtractTracks::TrackOutputName(const DiscImage* image, int trackIndex, int sectorMode) const {
  return Options.TrackOutputFolder(image->path) + "/" +
         ExtractedTrackFileName(image, trackIndex, sectorMode, Options);
}

// A track that ended before its length: cut short by the end of the image
// file, or data that cannot be decoded.
void ExtractTracks::ReportIncompleteTrack(DiscImage* image) {
  const StreamRecord* s = image->currentStream;
  const int n = s->track->number + 1;
  const ReadFault incomplete = IncompleteStream(image);
  if (incomplete.why == ReadFault::Why::Short)
    Tell(MessageId::TrackShort, image->path, n, int64_t(s->track->length) - incomplete.block);
  else
    Tell(MessageId::TrackDataBad, image->path, n, incomplete.block,
         ChunkFaultText(incomplete.reason, IsJapanese != 0));
}

ExtractTracks::TrackOutcome ExtractTracks::CheckTrack(const DiscImage* image) {
  const StreamRecord* s = image->currentStream;
  const TrackRecord* t = s->track;
  const int n = t->number + 1;
  if (t->type == kTrackAudio) {
    Tell(MessageId::AudioTrack, image->path, n);
    return TrackOutcome::Failed;
  } else if (t->type != kTrackData && t->type != kTrackRaw) {
    Tell(MessageId::UnknownTrack, image->path, n);
    return TrackOutcome::Failed;
  }
  if (s->method > vzi::kMethodDeflate) {
    Tell(MessageId::UnknownCompression, image->path, n);
    return TrackOutcome::Failed;
  }
  return TrackOutcome::Done;
}

// Run by run, from the first one read; `direct` copies stop after it.
ExtractTracks::TrackOutcome ExtractTracks::WriteRuns(DiscImage* image, BlockRun* run, int count, int mode,
                                                     int outputSize, FILE* file) {
  const StreamRecord* s = image->currentStream;
  const TrackRecord* t = s->track;
  const int offset = ExtractedBlockOffset(t->type, outputSize, mode);
  const bool direct = s->method == vzi::kMethodNone && outputSize == t->blockSize;
  do {
    run->count = count;
    if (!WriteRunBlocks(file, *run, outputSize, offset)) return TrackOutcome::Failed;
    Progress().Add(int64_t(count) * t->blockSize);
    Progress().ShowBlocks(s->blocksDone, t->length);
    if (Stopped()) return TrackOutcome::Stopped;
  } while (!direct && s->blocksDone < t->length && (count = ReadNextRun(image, run)) > 0);
  return TrackOutcome::Done;
}

// Uncompressed blocks that go out whole are copied file to file, by the
// kernel where it can, in groups of 16 MiB (a few milliseconds each).
ExtractTracks::TrackOutcome ExtractTracks::CopyDirect(DiscImage* image, FILE* file) {
  const StreamRecord* s = image->currentStream;
  const TrackRecord* t = s->track;
  if (fflush(file) != 0) return TrackOutcome::Failed;
  const int64_t group = (16 << 20) / t->blockSize;
  while (s->blocksDone < t->length) {
    int64_t left = int64_t(t->length) - s->blocksDone;
    int64_t copied = CopyStoredBlocks(image, fileno(file), left < group ? left : group);
    if (copied < 0) return TrackOutcome::Failed;
    if (copied == 0) break;
    Progress().Add(copied * t->blockSize);
    Progress().ShowBlocks(s->blocksDone, t->length);
    if (Stopped()) return TrackOutcome::Stopped;
  }
  return fseeko(file, 0, SEEK_END) == 0 ? TrackOutcome::Done : TrackOutcome::Failed;
}

ExtractTracks::TrackOutcome ExtractTracks::NextTrack(DiscImage* image) {
  if (image->currentStream->index + 1 >= image->streamCount || NextStream(image)) return TrackOutcome::Done;
  Tell(MessageId::TrackSeekFailed, image->path, image->currentStream->track->number + 1);
  return TrackOutcome::Failed;
}

ExtractTracks::TrackOutcome ExtractTracks::ConvertTrack(DiscImage* image, BlockRun* run, int count, int mode,
                                                        OutputFile* out) {
  const StreamRecord* s = image->currentStream;
  const TrackRecord* t = s->track;
  const int outputSize = ExtractedBlockSize(t->type, mode, Options);
  // The question is about the mode-2 sectors' block size; mode-1 sectors
  // always give their user data.
  if (t->type == kTrackRaw && mode == 2 && Options.rawWarning &&
      Tell(MessageId::RawTrack, image->path, t->number + 1, outputSize) != kIdOk) {
    Host()->RawTrackDeclined();
    return TrackOutcome::Declined;
  }
  TrackOutcome written = WriteRuns(image, run, count, mode, outputSize, out->file());
  if (written == TrackOutcome::Done && s->method == vzi::kMethodNone && outputSize == t->blockSize)
    written = CopyDirect(image, out->file());
  if (written == TrackOutcome::Failed) ShowWriteFailed(out->finalPath());
  if (written != TrackOutcome::Done) return written;
  if (s->blocksDone < t->length) {
    ReportIncompleteTrack(image);
    return TrackOutcome::Failed;
  }
  return NextTrack(image);
}

ExtractTracks::TrackOutcome ExtractTracks::ExtractTrack(DiscImage* image) {
  const TrackRecord* t = image->currentStream->track;
  TrackOutcome checked = CheckTrack(image);
  if (checked != TrackOutcome::Done) return checked;
  // The first run tells a raw track's sector mode, and with it the name.
  BlockRun run{};
  run.blockSize = t->blockSize;
  const int count = ReadFirstRun(image, &run);
  if (count == 0) {
    ReportIncompleteTrack(image);
    return TrackOutcome::Failed;
  }
  // A raw track after the first has no run mode of its own: its first
  // sector's header tells it, as it does for -c and the mount.
  const int mode = DataTrackMode(*t, run.sectorMode, run.buffer.data());
  std::string name = TrackOutputName(image, t->number, mode);
  // An input of the run is never an output.
  if (SameFile(name.c_str(), image->path.c_str())) {
    Tell(MessageId::CannotCreate, name);
    return TrackOutcome::Failed;
  }
  bool replace = PathExists(name.c_str());
  if (replace && Tell(MessageId::Overwrite, name) != kIdOk) {
    // Declined: skip this track's stream and go on with the others.
    Progress().Drop(int64_t(t->length) * t->blockSize);
    return NextTrack(image) == TrackOutcome::Done ? TrackOutcome::Kept : TrackOutcome::Failed;
  }
  OutputFile out;
  if (!out.Create(name)) {
    Tell(MessageId::CannotCreate, name);
    return TrackOutcome::Failed;
  }
  ShowLeftover(out);
  Progress().ShowFile(name);
  Progress().ShowTrack(t->number + 1, image->trackCount);
  TrackOutcome result = ConvertTrack(image, &run, count, mode, &out);
  if (result == TrackOutcome::Done && !out.Commit(replace)) {
    ShowCommitFailed(out);  // a full disk may show only when the last bytes are written
    result = TrackOutcome::Failed;
  }
  if (result == TrackOutcome::Done) Wrote(name);
  return result;  // a temporary file left goes with `out`
}

FileOutcome ExtractTracks::Run(const std::string& imagePath) {
  auto image = NewDiscImage();
  if (!OpenImage(imagePath.c_str(), image.get())) {
    Tell(MessageId::CannotOpenImage, imagePath);
    return FileOutcome::Failed;
  }
  if (!TrackTableSound(image.get(), imagePath)) return FileOutcome::Failed;
  if (image->streamCount == 0) {
    Tell(MessageId::NoDataTrack, imagePath);
    return FileOutcome::RunEnded;
  }
  Progress().Begin(TotalBytes(image.get()));
  FileOutcome outcome = FileOutcome::Done;
  for (int k = 0; k < image->streamCount; k++) {
    TrackOutcome result = ExtractTrack(image.get());
    if (result != TrackOutcome::Done && result != TrackOutcome::Kept) {
      outcome = result == TrackOutcome::Declined ? FileOutcome::Skipped : FileOutcome::Failed;
      break;
    }
  }
  return outcome;
}
