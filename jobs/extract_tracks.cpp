// Image to track images: every data and raw track a VZI image stores becomes
// a track image file of its own (game_01.iso, ...), 2048-byte data tracks as
// they are, raw tracks cut to 2048, 2336 or 2352 bytes per block.

#include <cerrno>
#include <cstdio>
#include <memory>

#include "byte_io.h"
#include "disc_image.h"
#include "output_file.h"
#include "path_utils.h"
#include "job.h"

namespace {

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

int BlockOption(uint32_t options) {
  if (options & kOptionBlock2048) return 2048;
  if (options & kOptionBlock2336) return 2336;
  return 2352;
}

}  // namespace

int Job::OutputBlockSize(const DiscImage* image, int trackIndex) const {
  return image->tracks[trackIndex].type == kTrackData ? 2048 : BlockOption(Options);
}

std::string Job::TrackOutputName(const DiscImage* image, int trackIndex) const {
  const TrackRecord& t = image->tracks[trackIndex];
  std::string suffix;
  if (t.type == kTrackData)
    suffix = LowerAscii(Settings->Suffix2048());
  else if (t.type == kTrackRaw)
    suffix = LowerAscii(BlockOption(Options) == 2048   ? Settings->Suffix2048()
                        : BlockOption(Options) == 2336 ? Settings->Suffix2336()
                                                       : Settings->Suffix2352());
  else
    suffix = t.type == kTrackAudio ? ".cda" : ".ukn";
  return FormatText("%s/%s_%02d%s", Settings->TrackOutputFolder(image->path).c_str(), BaseName(image->path.c_str()).c_str(),
                    trackIndex + 1, suffix.c_str());
}

// Writes the run's blocks, each cut to outputSize bytes from offset.
bool Job::WriteRunBlocks(FILE* file, const BlockRun& run, int outputSize, int offset) {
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

// A track that ended before its length: cut short by the end of the image
// file, or data that cannot be decoded.
void Job::ReportIncompleteTrack(DiscImage* image) {
  const int n = image->currentStream->track->number + 1;
  TrackSectors incomplete = IncompleteTrack(image);
  if (incomplete.end == TrackEnd::Short)
    ShowTrackShort(image->path, n, incomplete.block);
  else
    ShowTrackDataBad(image->path, n, incomplete.block);
}

Job::TrackOutcome Job::ConvertTrack(DiscImage* image, OutputFile* out) {
  StreamRecord* s = image->currentStream;
  const TrackRecord* t = s->track;
  const int n = t->number + 1;
  FILE* file = out->file();
  int outputSize = 2048;
  if (t->type == kTrackRaw) {
    outputSize = BlockOption(Options);
    if (!(Options & kOptionNoRawWarning) && AskRawTrack(image->path, n, outputSize) != kIdOk) {
      host_->RawTrackDeclined();
      return TrackOutcome::Declined;
    }
  } else if (t->type == kTrackAudio) {
    ShowAudioTrack(image->path, n);
    return TrackOutcome::Failed;
  } else if (t->type != kTrackData) {
    ShowUnknownTrack(image->path, n);
    return TrackOutcome::Failed;
  }
  if (s->method >= 3) {
    ShowUnknownCompression(image->path, n);
    return TrackOutcome::Failed;
  }
  auto writeFailed = [&] {
    ShowWriteFailed(out->finalPath());
    return TrackOutcome::Failed;
  };

  BlockRun run{};
  run.blockSize = t->blockSize;
  int count = ReadFirstRun(image, &run);
  if (count == 0) {
    ReportIncompleteTrack(image);
    return TrackOutcome::Failed;
  }
  int offset = 0;  // where the output block starts inside a stored block
  if (t->type != kTrackData && outputSize != 2352) offset = (outputSize == 2336 || run.sectorMode == 1) ? 16 : 24;
  // Uncompressed blocks that go out whole are copied file to file, by the
  // kernel where it can, in groups of 16 MiB (a few milliseconds each);
  // everything else run by run.
  const bool direct = s->method == vzi::kMethodNone && outputSize == t->blockSize;
  do {
    run.count = count;
    if (!WriteRunBlocks(file, run, outputSize, offset)) return writeFailed();
    if (Options & kOptionVerbose) {
      AdvanceProgress(count);
      ShowBlockCounter(s->blocksDone, t->length);
    }
    if (PumpAndPoll()) return TrackOutcome::Stopped;
  } while (!direct && s->blocksDone < t->length && (count = ReadNextRun(image, &run)) > 0);
  if (direct) {
    if (fflush(file) != 0) return writeFailed();
    const int64_t group = (16 << 20) / t->blockSize;
    while (s->blocksDone < t->length) {
      int64_t left = int64_t(t->length) - s->blocksDone;
      int64_t copied = CopyStoredBlocks(image, fileno(file), left < group ? left : group);
      if (copied < 0) return writeFailed();
      if (copied == 0) break;
      if (Options & kOptionVerbose) {
        AdvanceProgress(copied);
        ShowBlockCounter(s->blocksDone, t->length);
      }
      if (PumpAndPoll()) return TrackOutcome::Stopped;
    }
    if (fseeko(file, 0, SEEK_END) != 0) return writeFailed();
  }
  if (s->blocksDone < t->length) {
    ReportIncompleteTrack(image);
    return TrackOutcome::Failed;
  }

  if (s->index + 1 >= image->streamCount) return TrackOutcome::Done;
  if (!NextStream(image)) {
    ShowTrackSeekFailed(image->path, image->currentStream->track->number + 1);
    return TrackOutcome::Failed;
  }
  return TrackOutcome::Done;
}

bool Job::ConvertImageToTracks(const std::string& imagePath) {
  auto image = NewDiscImage();
  if (!OpenImage(imagePath.c_str(), image.get())) {
    ShowCannotOpenImage(imagePath);
    HideProgressWindow();
    return false;
  }
  if (image->streamCount == 0) {
    ShowNoDataTrack(imagePath);
    CloseImage(image.get());
    EndRun();
  }
  if (Options & kOptionVerbose) {
    int64_t total = 0;
    for (int k = 0; k < image->streamCount; k++) total += image->streams[k].track->length;
    SetProgressMaximum(total);
    SetProgressPosition(0);
    ShowProgressWindow();
  }
  SetConverting(true);
  bool ok = true;
  for (int k = 0; k < image->streamCount; k++) {
    const TrackRecord* t = image->streams[k].track;
    std::string name = TrackOutputName(image.get(), t->number);
    // An input of the run is never an output.
    if (SameFile(name.c_str(), imagePath.c_str())) {
      ShowCannotCreate(name);
      ok = false;
      break;
    }
    bool replace = PathExists(name.c_str());
    if (replace && AskOverwrite(name) != kIdOk) {
      // Declined: skip this track's stream and go on with the others.
      SetProgressMaximum(progressMaximum_ - t->length);
      if (k + 1 < image->streamCount && !NextStream(image.get())) {
        ShowTrackSeekFailed(imagePath, image->currentStream->track->number + 1);
        ok = false;
        break;
      }
      continue;
    }
    OutputFile out;
    if (!out.Create(name)) {
      ShowCannotCreate(name);
      ok = false;
      break;
    }
    ShowLeftover(out);
    if (Options & kOptionVerbose) {
      ShowFileName(name);
      ShowTrackCounter(t->number + 1, image->trackCount);
    }
    TrackOutcome result = ConvertTrack(image.get(), &out);
    if (result == TrackOutcome::Done && !out.Commit(replace)) {
      ShowCommitFailed(out);  // a full disk may show only when the last bytes are written
      result = TrackOutcome::Failed;
    }
    if (result != TrackOutcome::Done) {
      ok = result == TrackOutcome::Declined;
      break;  // the temporary file goes with `out`
    }
  }
  SetConverting(false);
  CloseImage(image.get());
  HideProgressWindow();
  return ok;
}
