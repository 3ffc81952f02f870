// Disc images of other tools (CUE/BIN, CloneCD, DiscJuggler, Nero, TOC, MDS) to a VZI
// image: the data tracks copied sector by sector into the image (or coded, as
// the settings ask), every audio
// track extracted into a WAV file beside it. The image is written under a
// temporary name and takes its own name only when it is complete.
#include <unistd.h>

#include <set>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "audio_placement.h"
#include "byte_io.h"
#include "cd_address.h"
#include "disc_layout.h"
#include "output_file.h"
#include "path_utils.h"
#include "job.h"

namespace {

constexpr int kWavHeaderBytes = 44;

void WavHeader(uint8_t* h, uint32_t dataBytes) {
  memcpy(h, "RIFF", 4);
  PutU32LE(dataBytes + 36, h + 4);
  memcpy(h + 8, "WAVEfmt ", 8);
  PutU32LE(16, h + 16);
  PutU16LE(1, h + 20);       // PCM
  PutU16LE(2, h + 22);       // channels
  PutU32LE(44100, h + 24);
  PutU32LE(176400, h + 28);
  PutU16LE(4, h + 32);
  PutU16LE(16, h + 34);
  memcpy(h + 36, "data", 4);
  PutU32LE(dataBytes, h + 40);
}

const uint8_t kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};

}  // namespace

void Job::BuildLayoutImage(const DiscLayout* layout, DiscImage* image, std::string* imagePath) {
  std::string folder = Settings->ImageOutputFolder(layout->imagePath);
  MakeImageFolder(folder);
  std::string base = BaseName(layout->imagePath.c_str());
  *imagePath = folder + "/" + base + ".vzi";
  // The WAV files never take the name of a file of the user's, the disc's own
  // files included (a sheet may name its raw audio game_02.wav).
  std::set<std::string> taken;
  for (int i = 0; i < layout->trackCount; i++)
    if (SameFolder(layout->tracks[i].filePath, imagePath->c_str())) taken.insert(FileNamePart(layout->tracks[i].filePath));
  if (SameFolder(layout->imagePath.c_str(), imagePath->c_str())) taken.insert(FileNamePart(layout->imagePath.c_str()));
  image->path = *imagePath;
  image->trackCount = layout->trackCount;
  for (int i = 0; i < layout->trackCount; i++) {
    const LayoutTrack& L = layout->tracks[i];
    TrackRecord& t = image->tracks[i];
    t.number = i;
    t.start = L.start;
    t.length = L.length;
    t.postGap = 0;
    t.blockSize = int(L.sectorSize);
    if (i > 0) image->tracks[i - 1].postGap = t.start - (image->tracks[i - 1].start + image->tracks[i - 1].length);
    if (L.kind == kLayoutAudio) {
      image->discFlags |= kDiscHasAudio;
      t.type = kTrackAudio;
      AudioFileRecord& a = image->audioFiles[image->audioCount];
      a.index = image->audioCount++;
      a.track = &t;
      a.sourceInfo = uint32_t(int64_t(t.length) * L.sectorSize);
      t.audio = &a;
      std::string name = FreeFileName(folder + "/", FormatText("%s_%02d.wav", base.c_str(), i + 1), taken);
      taken.insert(name);
      t.sourcePath = folder + "/" + name;
    } else {
      t.type = L.sectorSize == 2048 ? kTrackData : kTrackRaw;
      image->discFlags |= uint32_t(t.type);
      AddStream(image, i, vzi::kMethodNone, vzi::kFirstDataOffset);
      image->streams[image->streamCount - 1].sectorMode = L.kind == kLayoutMode1 ? 1 : 2;
    }
  }
  image->currentStream = &image->streams[0];
  if (image->trackCount > 0) {
    const TrackRecord& last = image->tracks[image->trackCount - 1];
    image->totalMsf = MsfFromBlock(uint32_t(last.start) + uint32_t(last.length));
  }
}

int64_t Job::CopyLayoutDataTrack(LayoutTrack* L, DiscImage* image) {
  TrackRecord* t = &image->tracks[L->number];
  StreamRecord* s = TrackStream(*t);
  FILE* source = OpenRegularBuffered(L->filePath);
  if (!source) {
    ShowCannotOpen(L->filePath);
    return 0;
  }
  const int size = int(L->sectorSize);
  int64_t skip = L->number == 0 ? 16 : 0;  // the first track's system area is not stored
  const int64_t from = int64_t(L->fileOffset) + skip * size;
  image->currentStream = s;
  s->dataOffset = ftello(image->file);
  s->blocksDone = int(skip);
  if (Options & kOptionVerbose) AdvanceProgress(skip);
  if (s->method != vzi::kMethodNone) {  // read through the stream: positioned first
    bool done = fseeko(source, from, SEEK_SET) == 0 && CompressDataTrack(image, source, L->filePath, 1);
    CloseBuffered(source);
    return done ? s->blocksDone : 0;
  }
  if (size == 2048 || size == 2352) {  // stored as they are: copied file to file
    int64_t bytes = int64_t(L->length - s->blocksDone) * size, copied = 0;
    int64_t before = ProgressPosition(), first = s->blocksDone;
    CopyResult r = AppendDirect(fileno(source), from, bytes > 0 ? bytes : 0, image->file, &copied,
                                [&](int64_t done) {
                                  if (!(Options & kOptionVerbose)) return;
                                  SetProgressPosition(before + done / size);
                                  ShowBlockCounter(first + done / size, L->length);
                                });
    CloseBuffered(source);
    s->blocksDone += int(copied / size);
    image->position += copied;
    if (r == CopyResult::WriteFailed) ShowWriteFailed(image->path);
    if (r == CopyResult::Done && copied < bytes) ShowTrackShort(L->filePath, L->number + 1, (bytes - copied) / size);
    if (r != CopyResult::Done || copied < bytes) return 0;  // a source that ends early fails too
    return s->blocksDone;
  }
  // The stream is positioned only here: a seek of a buffered stream reads
  // ahead, which the copy above does not need.
  if (fseeko(source, from, SEEK_SET) != 0) return CloseBuffered(source), 0;
  BlockRun run{};
  run.blockSize = size > 2352 ? 2352 : size;
  run.sectorMode = s->sectorMode;
  std::vector<uint8_t> sectors(size_t(16) * size_t(size));
  run.buffer.resize(size_t(16) * size_t(run.blockSize));
  while (s->blocksDone < L->length) {
    int n = int(L->length - s->blocksDone < 16 ? L->length - s->blocksDone : 16);
    if (fread(sectors.data(), size_t(size), size_t(n), source) != size_t(n)) {
      ShowTrackShort(L->filePath, L->number + 1, L->length - s->blocksDone);
      return CloseBuffered(source), 0;
    }
    int kept = n;
    if (size > 2352) {  // longer sectors (sub-channel data): the end of the track shows as a zero sync
      for (int k = 0; k < n; k++) {
        uint8_t* sector = sectors.data() + size_t(k) * size_t(size);
        if (memcmp(sector, "\0\0\0\0\0\0\0\0\0\0\0\0", 12) == 0) {
          int end = s->blocksDone + k;
          SetProgressMaximum(progressMaximum_ - (L->length - end));
          L->length = t->length = end;
          kept = k;
          break;
        }
        memcpy(sector, kSync, sizeof kSync);
        memcpy(run.buffer.data() + size_t(k) * 2352, sector, 2352);
      }
    } else {
      memcpy(run.buffer.data(), sectors.data(), size_t(n) * size_t(size));
    }
    run.count = kept;
    if (kept > 0 && WriteRun(&run, image) != kept) {
      ShowWriteFailed(image->path);
      return CloseBuffered(source), 0;
    }
    if (Options & kOptionVerbose) {
      AdvanceProgress(kept);
      ShowBlockCounter(s->blocksDone, L->length);
    }
    if (PumpAndPoll()) return CloseBuffered(source), 0;
    if (kept < n) break;
  }
  CloseBuffered(source);
  return s->blocksDone;
}

bool Job::ExtractAudioTrack(LayoutTrack* L, OutputFile* wav) {
  const std::string& wavPath = wav->finalPath();
  if (L->kind != kLayoutAudio || L->sectorSize < 2352) {
    ShowCannotOpen(L->filePath);
    return false;
  }
  FILE* source = OpenRegularBuffered(L->filePath);
  if (!source) {
    ShowCannotOpen(L->filePath);
    return false;
  }
  auto writeFailed = [&] {
    ShowWriteFailed(wavPath);
    CloseBuffered(source);
    return false;
  };
  auto stopped = [&] {
    CloseBuffered(source);
    return false;
  };
  uint8_t header[kWavHeaderBytes];
  WavHeader(header, 0);
  if (fwrite(header, 1, sizeof header, wav->file()) != sizeof header) return writeFailed();
  const size_t size = L->sectorSize;
  const bool swap = L->bigEndianSamples != 0;  // WAV samples are little-endian
  if (size == 2352 && !swap) {  // the samples are the sectors as they are: copied file to file
    int64_t copied = 0, before = ProgressPosition();
    CopyResult r = AppendDirect(fileno(source), int64_t(L->fileOffset), int64_t(L->length) * 2352, wav->file(), &copied,
                                [&](int64_t done) {
                                  if (!(Options & kOptionVerbose)) return;
                                  SetProgressPosition(before + done / 2352);
                                  ShowBlockCounter(done / 2352, L->length);
                                });
    if (r == CopyResult::WriteFailed) return writeFailed();
    if (r == CopyResult::Stopped) return stopped();
    if (copied < int64_t(L->length) * 2352) L->length = int(copied / 2352);  // the file ended early
    if (copied % 2352 != 0 && ftruncate(fileno(wav->file()), kWavHeaderBytes + off_t(L->length) * 2352) != 0)
      return writeFailed();
  }
  // Positioned only for the sector loop (see CopyLayoutDataTrack).
  if (L->length > 0 && !(size == 2352 && !swap) && fseeko(source, int64_t(L->fileOffset), SEEK_SET) != 0) {
    CloseBuffered(source);
    ShowCannotOpen(L->filePath);
    return false;
  }
  std::vector<uint8_t> sectors(16 * size);
  for (int64_t done = size == 2352 && !swap ? L->length : 0; done < L->length; done += 16) {
    int64_t n = L->length - done < 16 ? L->length - done : 16;
    int64_t got = int64_t(fread(sectors.data(), size, size_t(n), source));
    if (got < n) {  // the file ended early
      n = got;
      L->length = int(done + got);
    }
    for (int64_t k = 0; k < n; k++) {
      uint8_t* sector = sectors.data() + size_t(k) * size;
      if (swap)
        for (size_t b = 0; b < 2352; b += 2) std::swap(sector[b], sector[b + 1]);
      if (fwrite(sector, 1, 2352, wav->file()) != 2352) return writeFailed();
    }
    if (Options & kOptionVerbose) {
      AdvanceProgress(n);
      ShowBlockCounter(done + n, L->length);
    }
    if (PumpAndPoll()) return stopped();
  }
  WavHeader(header, uint32_t(int64_t(L->length) * 2352));
  if (fseeko(wav->file(), 0, SEEK_SET) != 0 || fwrite(header, 1, sizeof header, wav->file()) != sizeof header)
    return writeFailed();
  CloseBuffered(source);
  return true;
}

bool Job::ConvertDiscImageToImage(const std::string& path) {
  auto layout = std::make_unique<DiscLayout>();
  const char* p = path.c_str();
  void (Job::*cannotOpen)(const std::string&) = nullptr;
  int ok = 0;
  if (HasExtension(p, ".cue")) {
    ok = ReadCueSheet(p, layout.get());
    cannotOpen = &Job::ShowCannotOpenCue;
  } else if (HasExtension(p, ".ccd")) {
    ok = ReadCloneCdFile(p, layout.get());
    cannotOpen = &Job::ShowCannotOpenCcd;
  } else if (HasExtension(p, ".cdi")) {
    ok = ReadCdiFile(p, layout.get());
    cannotOpen = &Job::ShowCannotOpenCdi;
  } else if (HasExtension(p, ".toc")) {
    ok = ReadTocSheet(p, layout.get());
    cannotOpen = &Job::ShowCannotOpenToc;
  } else if (HasExtension(p, ".mds")) {
    ok = ReadMdsFile(p, layout.get());
    cannotOpen = &Job::ShowCannotOpenMds;
  } else {
    ok = ReadNrgFile(p, layout.get());
    cannotOpen = &Job::ShowCannotOpenNrg;
    if (!ok && NrgStartsWithTinf(p)) return ConvertTrackFilesToImage(path);
  }
  // A disc without tracks, or with more than an image holds, is refused
  // before anything is written.
  if (!ok && layout->refusal == kRefusedVersion) {
    ShowUnknownDiscVersion(path, layout->refusalDetail);
    EndRun();
  }
  bool usable = ok && layout->trackCount > 0;
  for (int i = 0; usable && i < layout->trackCount; i++)
    usable = layout->tracks[i].length >= 0 && layout->tracks[i].sectorSize >= 2048;
  if (!usable) {
    (this->*cannotOpen)(path);
    EndRun();
  }
  if (layout->trackCount > vzi::kMaxTracks) {
    ShowTooManyDiscTracks(path, layout->trackCount);
    EndRun();
  }
  for (int i = 0; i < layout->trackCount; i++) {
    // Sectors an image holds: 2048, 2336 or 2352 bytes, the last also when
    // the file adds sub-channel data (16 or 96 bytes) that is dropped.
    uint32_t size = layout->tracks[i].sectorSize;
    if (size != 2048 && size != 2336 && size != 2352 && size != 2368 && size != 2448) {
      ShowUnsupportedSectorSize(path, i + 1, int(size));
      EndRun();
    }
  }
  auto image = NewDiscImage();
  InitImage(image.get());
  std::string out;
  BuildLayoutImage(layout.get(), image.get(), &out);
  if (!CheckTrackAddresses(image.get())) EndRun();
  ChooseStreamCodings(image.get());
  if (!BuildHeader(image.get()) || !BuildDirectory(image.get())) {
    ShowCannotDescribe(out);
    EndRun();
  }
  OutputFile file;
  bool replace = false;
  int64_t bytes = vzi::kFirstDataOffset;  // the image and its WAV files (their headers of 44 bytes)
  for (int i = 0; i < layout->trackCount; i++) {
    const StreamRecord* s = TrackStream(image->tracks[i]);
    if (s && s->method != vzi::kMethodNone) continue;  // its size shows only as it is written
    bytes += int64_t(layout->tracks[i].length) * (layout->tracks[i].sectorSize > 2048 ? 2352 : 2048) + 44;
  }
  if (!CreateImageFile(image.get(), out, bytes, &file, &replace)) EndRun();
  int64_t maximum = 0;
  for (int i = 0; i < layout->trackCount; i++) maximum += layout->tracks[i].length;
  SetProgressMaximum(maximum);
  if (Options & kOptionVerbose) {
    SetProgressPosition(0);
    ShowProgressWindow();
  }
  SetConverting(true);
  if (!WriteImageHeader(image.get(), file.file())) {
    ShowWriteFailed(out);
    EndRun();
  }
  // The WAV files the run made: removed again when the image is not made.
  std::vector<std::string> placed;
  auto fail = [&]() {
    RemovePlacedFiles(&placed);
    EndRun();
  };
  for (int i = 0; i < layout->trackCount; i++) {
    LayoutTrack* L = &layout->tracks[i];
    TrackRecord* t = &image->tracks[i];
    if (L->kind == kLayoutAudio) {
      if (Options & kOptionVerbose) {
        ShowFileName(t->sourcePath.c_str());
        ShowTrackCounter(i + 1, layout->trackCount);
      }
      OutputFile wav;
      if (!wav.Create(t->sourcePath.c_str())) {
        ShowCannotCreate(t->sourcePath.c_str());
        fail();
      }
      ShowLeftover(wav);
      if (!ExtractAudioTrack(L, &wav)) fail();
      if (!wav.Commit(false)) {
        ShowCommitFailed(wav);
        fail();
      }
      placed.push_back(t->sourcePath.c_str());
      t->length = L->length;
    } else {
      if (Options & kOptionVerbose) {
        ShowFileName(out);
        ShowTrackCounter(i + 1, layout->trackCount);
      }
      if (CopyLayoutDataTrack(L, image.get()) == 0) fail();
    }
  }
  for (int i = 1; i < image->trackCount; i++)  // tracks may have come out shorter
    image->tracks[i - 1].postGap = image->tracks[i].start - (image->tracks[i - 1].start + image->tracks[i - 1].length);
  if (!FinishImageFile(image.get(), &file, replace)) fail();
  SetConverting(false);
  HideProgressWindow();
  return true;
}
