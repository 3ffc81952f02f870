// Disc images of other tools (CUE/BIN, CloneCD, DiscJuggler, Nero, TOC, MDS) to a VZI
// image: the data tracks copied sector by sector into the image, every audio
// track extracted into a WAV file beside it. The image is written under a
// temporary name and takes its own name only when it is complete.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "byte_io.h"
#include "cd_address.h"
#include "disc_layout.h"
#include "path_utils.h"
#include "progress_window.h"

namespace {

// Turns a foreign disc image into a VZI image and WAV files. ConvertDiscImageToImage picks a
// reader by extension, checks the DiscLayout it filled, and has BuildLayoutImage describe the
// result as a DiscImage before a file is created. The tracks are then handled in disc order by
// CopyLayoutDataTrack or ExtractAudioTrack, which return the sectors reached, 0 meaning failure or
// a stop. Both may shorten a track, so the post-gaps are worked out again before FinishImageFile.
// Progress is counted in sectors throughout.
constexpr int kWavHeaderBytes = 44;

// Fills the 44 bytes before the samples: 16-bit stereo at 44,100 Hz, hence 4 bytes a frame and
// 176,400 a second. The RIFF size leaves out its own first 8 bytes, so one sector of 2352 data
// bytes gives 2388.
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

// Fills the image's tracks, audio records and streams from the layout. The caller must have
// checked the track count and sector sizes, as neither is tested here.
void TForm2::BuildLayoutImage(const DiscLayout* layout, DiscImage* image, std::string* imagePath) {
  std::string folder = Settings->ImageOutputFolder(layout->imagePath);
  std::string base = BaseName(layout->imagePath);
  *imagePath = folder + "/" + base + ".vzi";
  image->path = imagePath->c_str();
  image->trackCount = layout->trackCount;
  for (int i = 0; i < layout->trackCount; i++) {
    const LayoutTrack& L = layout->tracks[i];
    TrackRecord& t = image->tracks[i];
    t.number = i;
    t.start = L.start;
    t.length = L.length;
    t.postGap = 0;
    t.blockSize = int(L.sectorSize);
    // The gap belongs to the track before it: one that starts at 0 with 1000 sectors, followed by
    // a start at 1150, gets a post-gap of 150. The last track keeps 0.
    if (i > 0) image->tracks[i - 1].postGap = t.start - (image->tracks[i - 1].start + image->tracks[i - 1].length);
    if (L.kind == kLayoutAudio) {
      image->discFlags |= kDiscHasAudio;
      t.type = kTrackAudio;
      AudioFileRecord& a = image->audioFiles[image->audioCount];
      a.index = image->audioCount++;
      a.track = &t;
      a.sourceInfo = uint32_t(int64_t(t.length) * L.sectorSize);
      t.source = &a;
      // The number is the track's place on the disc, data tracks included: if track 1 of "game" is
      // data, the first WAV file is game_02.wav.
      snprintf(t.sourcePath, sizeof t.sourcePath, "%s/%s_%02d.wav", folder.c_str(), base.c_str(), i + 1);
    } else {
      t.type = L.sectorSize == 2048 ? kTrackData : kTrackRaw;
      image->discFlags |= uint32_t(t.type);
      // This offset is provisional; CopyLayoutDataTrack sets the real one when it reaches the
      // track.
      AddStream(image, i, vzi::kMethodNone, vzi::kFirstDataOffset);
      image->streams[image->streamCount - 1].sectorMode = L.kind == kLayoutMode1 ? 1 : 2;
    }
  }
  image->currentStream = &image->streams[0];
  if (image->trackCount > 0) {
    const TrackRecord& last = image->tracks[image->trackCount - 1];
    // Taken from the end of the last track rather than a sum of lengths, so the gaps count too.
    image->totalMsf = MsfFromBlock(uint32_t(last.start) + uint32_t(last.length));
  }
}

// Copies one data track into the open image and returns the sector it reached, counted from the
// track's start, so the 16 skipped sectors of the first track are included. L->number is the
// zero-based index of the same track in the image.
int64_t TForm2::CopyLayoutDataTrack(LayoutTrack* L, DiscImage* image) {
  TrackRecord* t = &image->tracks[L->number];
  StreamRecord* s = TrackStream(*t);
  FILE* source = OpenBuffered(L->filePath, "rb");
  if (!source) return 0;
  const int size = int(L->sectorSize);
  int64_t skip = L->number == 0 ? 16 : 0;  // the first track's system area is not stored
  if (fseeko(source, int64_t(L->fileOffset) + skip * size, SEEK_SET) != 0) return CloseBuffered(source), 0;
  image->currentStream = s;
  // Must be read before any of the track's sectors are written, since it marks where they begin.
  s->dataOffset = ftello(image->file);
  s->blocksDone = int(skip);
  if (size == 2048 || size == 2352) {  // stored as they are: copied file to file
    // A first track of 1000 sectors of 2048 bytes leaves 984 to copy, 2,015,232 bytes.
    int64_t bytes = int64_t(L->length - s->blocksDone) * size, copied = 0;
    int64_t before = ProgressPosition(), first = s->blocksDone;
    CopyResult r = AppendDirect(fileno(source), ftello(source), bytes > 0 ? bytes : 0, image->file, &copied,
                                [&](int64_t done) {
                                  if (!(Options & CF_VERBOSE)) return;
                                  SetProgressPosition(before + done / size);
                                  ShowBlockCounter(first + done / size, L->length);
                                });
    CloseBuffered(source);
    // AppendDirect knows the file but not the image, so the stream's count and the image's
    // position are brought up to date by hand.
    s->blocksDone += int(copied / size);
    image->position += copied;
    if (r == CopyResult::WriteFailed) ShowWriteFailed(image->path);
    if (r != CopyResult::Done || copied < bytes) return 0;  // a source that ends early fails too
    return s->blocksDone;
  }
  BlockRun run{};
  // Sectors of 2368 or 2448 bytes are stored as 2352, while 2336 stays as it is. The read buffer
  // therefore uses the source size and the run's buffer the stored size.
  run.blockSize = size > 2352 ? 2352 : size;
  run.sectorMode = s->sectorMode;
  std::vector<uint8_t> sectors(size_t(16) * size_t(size));
  run.buffer.resize(size_t(16) * size_t(run.blockSize));
  while (s->blocksDone < L->length) {
    int n = int(L->length - s->blocksDone < 16 ? L->length - s->blocksDone : 16);
    if (fread(sectors.data(), size_t(size), size_t(n), source) != size_t(n)) return CloseBuffered(source), 0;
    int kept = n;
    if (size > 2352) {  // longer sectors (sub-channel data): the end of the track shows as a zero sync
      for (int k = 0; k < n; k++) {
        uint8_t* sector = sectors.data() + size_t(k) * size_t(size);
        // A sector that begins with 12 zero bytes ends the track early. With length 1000,
        // blocksDone 480 and k 5, the length becomes 485, the progress maximum drops by 515 and 5
        // sectors of this group are kept. If a later track begins with such a sector, the result
        // is 0 and the caller fails.
        if (memcmp(sector, "\0\0\0\0\0\0\0\0\0\0\0\0", 12) == 0) {
          int end = s->blocksDone + k;
          SetProgressMaximum(progressMaximum_ - (L->length - end));
          L->length = t->length = end;
          kept = k;
          break;
        }
        // The first 12 bytes are replaced whatever they held, so a kept sector is stored with this
        // sync.
        memcpy(sector, kSync, sizeof kSync);
        memcpy(run.buffer.data() + size_t(k) * 2352, sector, 2352);
      }
    } else {
      memcpy(run.buffer.data(), sectors.data(), size_t(n) * size_t(size));
    }
    run.count = kept;
    // Nothing else in the loop moves blocksDone, so it relies on WriteRun to advance it through
    // the current stream.
    if (kept > 0 && WriteRun(&run, image) != kept) {
      ShowWriteFailed(image->path);
      return CloseBuffered(source), 0;
    }
    if (Options & CF_VERBOSE) {
      AdvanceProgress(kept);
      ShowBlockCounter(s->blocksDone, L->length);
    }
    if (PumpAndPoll()) return CloseBuffered(source), 0;
    if (kept < n) break;
  }
  CloseBuffered(source);
  return s->blocksDone;
}

// Writes the track as a WAV file and returns its length in sectors, lowering L->length if the
// source ends early. The caller treats 0 as a failure, so an empty track ends the conversion too.
int64_t TForm2::ExtractAudioTrack(LayoutTrack* L, const std::string& wavPath) {
  if (L->kind != kLayoutAudio || L->sectorSize < 2352) return 0;
  FILE* source = OpenBuffered(L->filePath, "rb");
  if (!source) return 0;
  if (fseeko(source, int64_t(L->fileOffset), SEEK_SET) != 0) return CloseBuffered(source), 0;
  FILE* wav = OpenBuffered(wavPath.c_str(), "wb");
  if (!wav) {
    CloseBuffered(source);
    ShowCannotCreate(wavPath);
    return 0;
  }
  uint8_t header[kWavHeaderBytes];
  // A header for no data holds the first 44 bytes; the real one replaces it once the final length
  // is known.
  WavHeader(header, 0);
  if (fwrite(header, 1, sizeof header, wav) != sizeof header) EndWithWriteFailure(wavPath);
  const size_t size = L->sectorSize;
  const bool swap = L->bigEndianSamples != 0;  // WAV samples are little-endian
  if (size == 2352 && !swap) {  // the samples are the sectors as they are: copied file to file
    int64_t copied = 0, before = ProgressPosition();
    CopyResult r = AppendDirect(fileno(source), ftello(source), int64_t(L->length) * 2352, wav, &copied,
                                [&](int64_t done) {
                                  if (!(Options & CF_VERBOSE)) return;
                                  SetProgressPosition(before + done / 2352);
                                  ShowBlockCounter(done / 2352, L->length);
                                });
    if (r == CopyResult::WriteFailed) EndWithWriteFailure(wavPath);
    // The partial WAV file is left to the caller, which deletes it on a result of 0.
    if (r == CopyResult::Stopped) {
      CloseBuffered(source);
      CloseBuffered(wav);
      return 0;
    }
    // Only whole sectors count. If 1,180,000 bytes were copied, the length becomes 501 and the
    // remaining 1648 bytes are cut off, leaving a file of 44 + 1,178,352 bytes.
    if (copied < int64_t(L->length) * 2352) L->length = int(copied / 2352);  // the file ended early
    if (copied % 2352 != 0 && ftruncate(fileno(wav), kWavHeaderBytes + off_t(L->length) * 2352) != 0)
      EndWithWriteFailure(wavPath);
  }
  std::vector<uint8_t> sectors(16 * size);
  // After a direct copy `done` starts at the length, so this loop does not run.
  for (int64_t done = size == 2352 && !swap ? L->length : 0; done < L->length; done += 16) {
    int64_t n = L->length - done < 16 ? L->length - done : 16;
    int64_t got = int64_t(fread(sectors.data(), size, size_t(n), source));
    // fread counts whole sectors, so a partial one is dropped. With 7 read at sector 480, the
    // length becomes 487 and the loop ends after this group.
    if (got < n) {  // the file ended early
      n = got;
      L->length = int(done + got);
    }
    for (int64_t k = 0; k < n; k++) {
      uint8_t* sector = sectors.data() + size_t(k) * size;
      if (swap)
        for (size_t b = 0; b < 2352; b += 2) std::swap(sector[b], sector[b + 1]);
      // Writes 2352 bytes whatever the source size, which leaves out the sub-channel data.
      if (fwrite(sector, 1, 2352, wav) != 2352) EndWithWriteFailure(wavPath);
    }
    if (Options & CF_VERBOSE) {
      AdvanceProgress(n);
      ShowBlockCounter(done + n, L->length);
    }
    if (PumpAndPoll()) {
      CloseBuffered(source);
      CloseBuffered(wav);
      return 0;
    }
  }
  WavHeader(header, uint32_t(int64_t(L->length) * 2352));
  if (fseeko(wav, 0, SEEK_SET) != 0 || fwrite(header, 1, sizeof header, wav) != sizeof header) EndWithWriteFailure(wavPath);
  CloseBuffered(source);
  if (CloseBuffered(wav) != 0) EndWithWriteFailure(wavPath);
  return L->length;
}

void TForm2::ConvertDiscImageToImage(const std::string& path) {
  auto layout = std::make_unique<DiscLayout>();
  const char* p = path.c_str();
  // Set along with the reader, so the check after reading can report any format's failure in that
  // format's own words.
  void (TForm2::*cannotOpen)(const std::string&) = nullptr;
  int ok = 0;
  if (HasExtension(p, ".cue")) {
    ok = ReadCueSheet(p, layout.get());
    cannotOpen = &TForm2::ShowCannotOpenCue;
  } else if (HasExtension(p, ".ccd")) {
    ok = ReadCloneCdFile(p, layout.get());
    cannotOpen = &TForm2::ShowCannotOpenCcd;
  } else if (HasExtension(p, ".cdi")) {
    ok = ReadCdiFile(p, layout.get());
    cannotOpen = &TForm2::ShowCannotOpenCdi;
  } else if (HasExtension(p, ".toc")) {
    ok = ReadTocSheet(p, layout.get());
    cannotOpen = &TForm2::ShowCannotOpenToc;
  } else if (HasExtension(p, ".mds")) {
    ok = ReadMdsFile(p, layout.get());
    cannotOpen = &TForm2::ShowCannotOpenMds;
  } else {
    ok = ReadNrgFile(p, layout.get());
    cannotOpen = &TForm2::ShowCannotOpenNrg;
    // Any extension not matched above is read as Nero. This one case goes to another conversion
    // instead of being refused.
    if (!ok && NrgStartsWithTinf(p)) return ConvertTrackFilesToImage(path);
  }
  // A disc without tracks, or with more than an image holds, is refused
  // before anything is written.
  if (!ok && layout->refusal == kRefusedVersion) {
    ShowUnknownDiscVersion(path, layout->refusalDetail);
    exit(1);
  }
  bool usable = ok && layout->trackCount > 0;
  // Sizes under 2048 are refused here as unreadable; a size such as 2340 passes and gets the more
  // exact message below, with its track number.
  for (int i = 0; usable && i < layout->trackCount; i++)
    usable = layout->tracks[i].length >= 0 && layout->tracks[i].sectorSize >= 2048;
  if (!usable) {
    (this->*cannotOpen)(path);
    exit(1);
  }
  if (layout->trackCount > vzi::kMaxTracks) {
    ShowTooManyDiscTracks(path, layout->trackCount);
    exit(1);
  }
  for (int i = 0; i < layout->trackCount; i++) {
    // Sectors an image holds: 2048, 2336 or 2352 bytes, the last also when
    // the file adds sub-channel data (16 or 96 bytes) that is dropped.
    uint32_t size = layout->tracks[i].sectorSize;
    if (size != 2048 && size != 2336 && size != 2352 && size != 2368 && size != 2448) {
      ShowUnsupportedSectorSize(path, i + 1, int(size));
      exit(1);
    }
  }
  auto image = std::make_unique<DiscImage>();
  InitImage(image.get());
  std::string out;
  BuildLayoutImage(layout.get(), image.get(), &out);
  // Both are built before the file is created, so a failure here leaves nothing to remove.
  if (!BuildHeader(image.get()) || !BuildDirectory(image.get())) {
    ShowCannotDescribe(out);
    exit(1);
  }
  std::string temp;
  FILE* file = CreateImageFile(image.get(), out, &temp);
  // Closes and removes the temporary image, then the WAV file named, if any. An empty name means
  // no WAV file was being written.
  auto fail = [&](const std::string& alsoDelete) {
    CloseBuffered(file);
    remove(temp.c_str());
    if (!alsoDelete.empty()) remove(alsoDelete.c_str());
    exit(1);
  };
  int64_t maximum = 0;
  for (int i = 0; i < layout->trackCount; i++) maximum += layout->tracks[i].length;
  SetProgressMaximum(maximum);
  if (Options & CF_VERBOSE) {
    SetProgressPosition(0);
    ShowProgressWindow();
  }
  Converting = true;
  if (!WriteImageHeader(image.get(), file)) {
    ShowWriteFailed(out);
    fail("");
  }
  for (int i = 0; i < layout->trackCount; i++) {
    LayoutTrack* L = &layout->tracks[i];
    TrackRecord* t = &image->tracks[i];
    if (L->kind == kLayoutAudio) {
      if (Options & CF_VERBOSE) {
        ShowFileName(t->sourcePath);
        ShowTrackCounter(i + 1, layout->trackCount);
      }
      if (ExtractAudioTrack(L, t->sourcePath) == 0) fail(t->sourcePath);
      // CopyLayoutDataTrack shortens both records itself; for audio the image's copy is updated
      // here.
      t->length = L->length;
    } else {
      if (Options & CF_VERBOSE) {
        ShowFileName(out);
        ShowTrackCounter(i + 1, layout->trackCount);
      }
      if (CopyLayoutDataTrack(L, image.get()) == 0) fail("");
    }
  }
  // The starts stay where they were, so a shortened track widens its gap: 1000 sectors cut to 985
  // before a start at 1150 turn a gap of 150 into 165.
  for (int i = 1; i < image->trackCount; i++)  // tracks may have come out shorter
    image->tracks[i - 1].postGap = image->tracks[i].start - (image->tracks[i - 1].start + image->tracks[i - 1].length);
  FinishImageFile(image.get(), file, temp, out);
  Converting = false;
  HideProgressWindow();
}
