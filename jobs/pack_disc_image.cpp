// Packing other tools' disc images (see pack_disc_image.h).
#include "pack_disc_image.h"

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
#include "compress_track.h"
#include "disc_formats.h"
#include "pack_track_files.h"
#include "new_image.h"
#include "flac_decoding.h"
#include "layout_disc.h"
#include "layout_losses.h"
#include "mode1_blocks.h"
#include "sheet_files.h"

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

// A file another reader than the Nero one reads.
bool IsOtherFormat(const std::string& path) {
  const DiscFormat* format = DiscFormatOf(path);
  return format && format->read != ReadNrgFile;
}

}  // namespace

PackDiscImage::PackDiscImage(JobHost* host, uint32_t options, ConversionSettings* settings)
    : Job(host, options, settings) {}

PackDiscImage::~PackDiscImage() = default;

void PackDiscImage::BuildLayoutImage() {
  const DiscLayout* layout = layout_.get();
  DiscImage* image = image_.get();
  std::string folder = Settings->ImageOutputFolder(layout->imagePath);
  MakeImageFolder(*this, folder);
  std::string base = BaseName(layout->imagePath.c_str());
  out_ = folder + "/" + base + ".vzi";
  // The WAV files never take the name of a file of the user's, the disc's own
  // files included (a sheet may name its raw audio game_02.wav).
  std::set<std::string> taken;
  for (int i = 0; i < layout->trackCount; i++)
    if (SameFolder(layout->tracks[i].filePath, out_.c_str())) taken.insert(FileNamePart(layout->tracks[i].filePath));
  if (SameFolder(layout->imagePath.c_str(), out_.c_str())) taken.insert(FileNamePart(layout->imagePath.c_str()));
  image->path = out_;
  LayoutTrackTable(*layout, image);
  for (int i = 0; i < layout->trackCount; i++) {
    TrackRecord& t = image->tracks[i];
    if (t.type != kTrackAudio) continue;
    std::string name = FreeFileName(folder + "/", FormatText("%s_%02d.wav", base.c_str(), i + 1), taken);
    taken.insert(name);
    t.sourcePath = folder + "/" + name;
  }
}

// Sector by sector (the copy by the kernel cannot drop sub-channel data or
// find a track's end); the stream is positioned only here: a seek of a
// buffered stream reads ahead, which the copy by the kernel does not need.
bool PackDiscImage::CopySectors(LayoutTrack* L, FILE* source, int64_t from) {
  TrackRecord* t = &image_->tracks[L->number];
  StreamRecord* s = TrackStream(*t);
  const int size = int(L->sectorSize);
  if (fseeko(source, from, SEEK_SET) != 0) return false;
  BlockRun run{};
  run.blockSize = size > 2352 ? 2352 : size;
  run.sectorMode = s->sectorMode;
  std::vector<uint8_t> sectors(size_t(16) * size_t(size));
  run.buffer.resize(size_t(16) * size_t(run.blockSize));
  while (s->blocksDone < L->length) {
    int n = int(L->length - s->blocksDone < 16 ? L->length - s->blocksDone : 16);
    if (fread(sectors.data(), size_t(size), size_t(n), source) != size_t(n)) {
      ShowTrackShort(L->filePath, L->number + 1, L->length - s->blocksDone);
      return false;
    }
    int kept = n;
    if (size > 2352) {  // longer sectors (sub-channel data): the end of the track shows as a zero sync
      for (int k = 0; k < n; k++) {
        uint8_t* sector = sectors.data() + size_t(k) * size_t(size);
        if (memcmp(sector, "\0\0\0\0\0\0\0\0\0\0\0\0", 12) == 0) {
          int end = s->blocksDone + k;
          Progress().Drop(int64_t(L->length - end) * size);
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
    if (kept > 0 && WriteRun(&run, image_.get()) != kept) {
      ShowWriteFailed(image_->path);
      return false;
    }
    Progress().Add(int64_t(kept) * size);
    Progress().ShowBlocks(s->blocksDone, L->length);
    if (Stopped()) return false;
    if (kept < n) break;
  }
  return true;
}

bool PackDiscImage::CopyLayoutDataTrack(LayoutTrack* L) {
  DiscImage* image = image_.get();
  TrackRecord* t = &image->tracks[L->number];
  StreamRecord* s = TrackStream(*t);
  FILE* source = OpenRegularBuffered(L->filePath);
  if (!source) {
    ShowCannotOpen(L->filePath);
    return false;
  }
  const int size = int(L->sectorSize);
  int64_t skip = L->number == 0 ? 16 : 0;  // the first track's system area is not stored
  const int64_t from = int64_t(L->fileOffset) + skip * size;
  image->currentStream = s;
  s->dataOffset = ftello(image->file);
  s->blocksDone = int(skip);
  Progress().Add(skip * size);
  bool done;
  if (s->method != vzi::kMethodNone && size == 2352) {  // a MODE1/2352 track offered as 2048-byte blocks
    Mode1Packing r = fseeko(source, from, SEEK_SET) == 0 ? PackMode1Blocks(*this, image, source, L->filePath)
                                                         : Mode1Packing::Failed;
    if (r != Mode1Packing::KeptRaw) {
      CloseBuffered(source);
      return r == Mode1Packing::Stored;
    }
  }
  if (s->method != vzi::kMethodNone) {  // read through the stream: positioned first
    done = fseeko(source, from, SEEK_SET) == 0 && CompressDataTrack(*this, image, source, L->filePath);
  } else if (size == 2048 || size == 2352) {  // stored as they are: copied file to file
    int64_t bytes = int64_t(L->length - s->blocksDone) * size, copied = 0;
    int64_t first = s->blocksDone;
    CopyResult r = AppendDirect(fileno(source), from, bytes > 0 ? bytes : 0, image->file, &copied,
                                [&](int64_t n) { Progress().ShowBlocks(first + n / size, L->length); });
    s->blocksDone += int(copied / size);
    image->position += copied;
    if (r == CopyResult::WriteFailed) ShowWriteFailed(image->path);
    if (r == CopyResult::Done && copied < bytes) ShowTrackShort(L->filePath, L->number + 1, (bytes - copied) / size);
    done = r == CopyResult::Done && copied >= bytes;  // a source that ends early fails too
  } else {
    done = CopySectors(L, source, from);
  }
  CloseBuffered(source);
  return done;
}

// The sectors one by one: byte-swapped samples, or sectors longer than
// 2352 bytes (their sub-channel data dropped).
bool PackDiscImage::ConvertAudioSectors(LayoutTrack* L, FILE* source, OutputFile* wav) {
  const size_t size = L->sectorSize;
  const bool swap = L->bigEndianSamples != 0;  // WAV samples are little-endian
  if (L->length > 0 && fseeko(source, int64_t(L->fileOffset), SEEK_SET) != 0) {
    ShowCannotOpen(L->filePath);
    return false;
  }
  std::vector<uint8_t> sectors(16 * size);
  for (int64_t done = 0; done < L->length; done += 16) {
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
      if (fwrite(sector, 1, 2352, wav->file()) != 2352) {
        ShowWriteFailed(wav->finalPath());
        return false;
      }
    }
    Progress().Add(n * int64_t(size));
    Progress().ShowBlocks(done + n, L->length);
    if (Stopped()) return false;
  }
  return true;
}

// A FLAC file's track: its samples decoded into the WAV file.
bool PackDiscImage::DecodeFlacTrack(LayoutTrack* L, OutputFile* wav) {
  bool writeFailed = false, stopped = false;
  int64_t want = int64_t(L->length) * 2352, done = 0;
  int64_t got = DecodeFlacToCdAudio(L->filePath, int64_t(L->fileOffset), want, [&](const uint8_t* pcm, size_t n) {
    if (fwrite(pcm, 1, n, wav->file()) != n) return !(writeFailed = true);
    Progress().Add(int64_t(n));
    done += int64_t(n);
    Progress().ShowBlocks(done / 2352, L->length);
    return !(stopped = Stopped());
  });
  if (writeFailed) {
    ShowWriteFailed(wav->finalPath());
    return false;
  }
  if (got < 0) {
    if (!stopped) ShowCannotOpen(L->filePath);
    return false;
  }
  if (got < want) {
    ShowTrackShort(L->filePath, L->number + 1, (want - got + 2351) / 2352);
    return false;
  }
  return true;
}

bool PackDiscImage::ExtractAudioTrack(LayoutTrack* L, OutputFile* wav) {
  if (L->kind != kLayoutAudio || L->sectorSize < 2352) {
    ShowCannotOpen(L->filePath);
    return false;
  }
  if (L->coding == kCodingFlac) {
    uint8_t header[kWavHeaderBytes];
    WavHeader(header, uint32_t(int64_t(L->length) * 2352));
    if (fwrite(header, 1, sizeof header, wav->file()) != sizeof header) {
      ShowWriteFailed(wav->finalPath());
      return false;
    }
    return DecodeFlacTrack(L, wav);
  }
  FILE* source = OpenRegularBuffered(L->filePath);
  if (!source) {
    ShowCannotOpen(L->filePath);
    return false;
  }
  uint8_t header[kWavHeaderBytes];
  WavHeader(header, 0);
  bool ok = fwrite(header, 1, sizeof header, wav->file()) == sizeof header;
  bool told = false;
  if (ok && L->sectorSize == 2352 && !L->bigEndianSamples) {  // the samples are the sectors as they are: copied file to file
    int64_t copied = 0;
    CopyResult r = AppendDirect(fileno(source), int64_t(L->fileOffset), int64_t(L->length) * 2352, wav->file(),
                                &copied, [&](int64_t done) { Progress().ShowBlocks(done / 2352, L->length); });
    ok = r == CopyResult::Done;
    told = r == CopyResult::Stopped;
    if (ok && copied < int64_t(L->length) * 2352) L->length = int(copied / 2352);  // the file ended early
    if (ok && copied % 2352 != 0) ok = ftruncate(fileno(wav->file()), kWavHeaderBytes + off_t(L->length) * 2352) == 0;
  } else if (ok) {
    ok = ConvertAudioSectors(L, source, wav);
    told = !ok;
  }
  CloseBuffered(source);
  WavHeader(header, uint32_t(int64_t(L->length) * 2352));
  if (ok) ok = fseeko(wav->file(), 0, SEEK_SET) == 0 && fwrite(header, 1, sizeof header, wav->file()) == sizeof header;
  if (!ok && !told) ShowWriteFailed(wav->finalPath());
  return ok;
}

// The image and its WAV files (their headers of 44 bytes); a compressed
// stream's size shows only as it is written.
int64_t PackDiscImage::BytesToWrite() const {
  int64_t bytes = vzi::kFirstDataOffset;
  for (int i = 0; i < layout_->trackCount; i++) {
    const StreamRecord* s = TrackStream(image_->tracks[i]);
    if (s && s->method != vzi::kMethodNone) continue;
    bytes += int64_t(layout_->tracks[i].length) * (layout_->tracks[i].sectorSize > 2048 ? 2352 : 2048) + 44;
  }
  return bytes;
}

bool PackDiscImage::WriteAudioTrack(LayoutTrack* L) {
  TrackRecord* t = &image_->tracks[L->number];
  OutputFile wav;
  if (!wav.Create(t->sourcePath.c_str())) {
    ShowCannotCreate(t->sourcePath.c_str());
    return false;
  }
  ShowLeftover(wav);
  if (!ExtractAudioTrack(L, &wav)) return false;
  if (!wav.Commit(false)) {
    ShowCommitFailed(wav);
    return false;
  }
  placed_.push_back(t->sourcePath.c_str());
  Wrote(t->sourcePath.c_str());
  t->length = L->length;
  return true;
}

bool PackDiscImage::WriteTracks(OutputFile* file) {
  if (!WriteImageHeader(image_.get(), file->file())) {
    ShowWriteFailed(out_);
    return false;
  }
  for (int i = 0; i < layout_->trackCount; i++) {
    LayoutTrack* L = &layout_->tracks[i];
    const bool audio = L->kind == kLayoutAudio;
    Progress().ShowFile(audio ? image_->tracks[i].sourcePath : out_);
    Progress().ShowTrack(i + 1, layout_->trackCount);
    if (!(audio ? WriteAudioTrack(L) : CopyLayoutDataTrack(L))) return false;
  }
  for (int i = 1; i < image_->trackCount; i++)  // tracks may have come out shorter
    image_->tracks[i - 1].postGap =
        image_->tracks[i].start - (image_->tracks[i - 1].start + image_->tracks[i - 1].length);
  return true;
}

FileOutcome PackDiscImage::Run(const std::string& path) {
  layout_ = std::make_unique<DiscLayout>();
  ReadResult read = ReadDiscLayout(path, layout_.get());
  // A Nero track-at-once image is packed as a track file.
  if (read != ReadResult::Ok && !IsOtherFormat(path) && NrgStartsWithTinf(path.c_str()))
    return PackTrackFiles(Host(), Options, Settings).Start(path);
  if (read != ReadResult::Ok && layout_->refusal == kRefusedSheet && !SheetRefused(*this, path, layout_.get(), &read))
    return FileOutcome::RunEnded;
  if (!LayoutUsable(*this, path, *layout_, read, vzi::kMaxTracks)) return FileOutcome::RunEnded;
  ReportLayoutLosses(*this, *layout_);
  image_ = NewDiscImage();
  InitImage(image_.get());
  BuildLayoutImage();
  if (!CheckTrackAddresses(*this, image_.get())) return FileOutcome::RunEnded;
  OfferMode1Blocks(*this, image_.get());
  ChooseStreamCodings(*this, image_.get());
  if (!BuildHeader(image_.get()) || !BuildDirectory(image_.get())) {
    ShowCannotDescribe(out_);
    return FileOutcome::RunEnded;
  }
  std::vector<std::string> inputs{path};
  for (int i = 0; i < layout_->trackCount; i++) inputs.push_back(layout_->tracks[i].filePath);
  if (!NotAnInput(out_, inputs)) return FileOutcome::RunEnded;
  OutputFile file;
  bool replace = false;
  if (!CreateImageFile(*this, image_.get(), out_, BytesToWrite(), &file, &replace)) return FileOutcome::RunEnded;
  int64_t total = 0;
  for (int i = 0; i < layout_->trackCount; i++) total += int64_t(layout_->tracks[i].length) * layout_->tracks[i].sectorSize;
  Progress().Begin(total);
  if (!WriteTracks(&file) || !FinishImageFile(*this, image_.get(), &file, replace)) {
    RemovePlacedFiles(&placed_);
    return FileOutcome::RunEnded;
  }
  return FileOutcome::Done;
}
