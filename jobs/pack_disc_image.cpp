// Packing other tools' disc images (see pack_disc_image.h).
#include "pack_disc_image.h"

#include <unistd.h>

#include <algorithm>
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
#include "mp3_length.h"
#include "piece_stream.h"
#include "sheet_audio.h"
#include "sheet_files.h"
#include "wrap_mp3.h"

namespace {

constexpr int kWavHeaderBytes = 44;

void WavHeader(uint8_t* h, uint32_t dataBytes) {
  memcpy(h, "RIFF", 4);
  PutU32LE(dataBytes + 36, h + 4);
  memcpy(h + 8, "WAVEfmt ", 8);
  PutU32LE(16, h + 16);
  PutU16LE(1, h + 20);  // PCM
  PutU16LE(2, h + 22);  // channels
  PutU32LE(44100, h + 24);
  PutU32LE(176400, h + 28);
  PutU16LE(4, h + 32);
  PutU16LE(16, h + 34);
  memcpy(h + 36, "data", 4);
  PutU32LE(dataBytes, h + 40);
}

const uint8_t kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};

// An MP3 file that holds one whole track is kept as it is, wrapped as the
// packing of MP3 files wraps it; one cut by the sheet is decoded.
bool WrapsWholeMp3(const DiscLayout& layout, const LayoutTrack& L) {
  if (L.kind != kLayoutAudio || L.coding != kCodingMp3 || L.fileOffset != 0) return false;
  if (TrackPieces(layout, L.number).size() != 1) return false;
  Mp3Length length;
  return MeasureMp3File(L.filePath, &length) && L.length == Mp3CdSectors(length);
}

// Every file a track's data comes from.
std::vector<std::string> LayoutFiles(const DiscLayout& layout) {
  std::vector<std::string> files;
  for (int i = 0; i < layout.trackCount; i++)
    for (const LayoutPiece& q : TrackPieces(layout, i))
      if (!q.filePath.empty()) files.push_back(q.filePath);
  return files;
}

// A file another reader than the Nero one reads.
bool IsOtherFormat(const std::string& path) {
  const DiscFormat* format = DiscFormatOf(path);
  return format && format->read != ReadNrgFile;
}

// The volume name of the first data track's ISO 9660 primary volume
// descriptor (sector 16), as packing an ISO takes it; "" when the track holds
// none or it cannot be read (an image keeps an empty description).
std::string VolumeName(const DiscLayout& layout) {
  for (int i = 0; i < layout.trackCount; i++) {
    const LayoutTrack& t = layout.tracks[i];
    if (t.kind == kLayoutAudio) continue;
    if (t.coding != 0 || t.length <= 16) return "";
    uint8_t sector[2352] = {};
    FILE* f = fopen(t.filePath, "rb");
    if (!f) return "";
    const size_t size = std::min<size_t>(t.sectorSize, sizeof sector);
    bool read = fseeko(f, off_t(t.fileOffset + 16 * uint64_t(t.sectorSize)), SEEK_SET) == 0 &&
                fread(sector, 1, size, f) == size;
    fclose(f);
    if (!read) return "";
    // Where the 2048 bytes of data begin: after the sync and header of a raw
    // sector (and the subheader of mode 2), after the subheader of 2336 bytes.
    size_t data = size == 2048 ? 0 : size == 2336 ? 8 : sector[15] == 2 ? 24 : 16;
    const uint8_t* d = sector + data;
    if (data + 72 > size || d[0] != 1 || memcmp(d + 1, "CD001", 5) != 0) return "";
    std::string name(reinterpret_cast<const char*>(d + 40), 32);
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
  }
  return "";
}

}  // namespace

PackDiscImage::PackDiscImage(JobHost* host, const ConversionOptions& options) : Job(host, options) {}

PackDiscImage::~PackDiscImage() = default;

void PackDiscImage::BuildLayoutImage() {
  const DiscLayout* layout = layout_.get();
  DiscImage* image = image_.get();
  std::string folder = Options.ImageOutputFolder(layout->imagePath);
  MakeImageFolder(*this, folder);
  std::string base = BaseName(layout->imagePath.c_str());
  out_ = folder + "/" + base + ".vzi";
  // The WAV files never take the name of a file of the user's, the disc's own
  // files included (a sheet may name its raw audio game_02.wav).
  std::set<std::string> taken;
  for (const std::string& file : LayoutFiles(*layout))
    if (SameFolder(file.c_str(), out_.c_str())) taken.insert(FileNamePart(file.c_str()));
  if (SameFolder(layout->imagePath.c_str(), out_.c_str()))
    taken.insert(FileNamePart(layout->imagePath.c_str()));
  image->path = out_;
  LayoutTrackTable(*layout, image);
  const std::string volume = VolumeName(*layout);
  memset(image->description, 0, sizeof image->description);
  memcpy(image->description, volume.data(), std::min(volume.size(), sizeof image->description - 1));
  for (int i = 0; i < layout->trackCount; i++) {
    TrackRecord& t = image->tracks[i];
    if (t.type != kTrackAudio) continue;
    if (WrapsWholeMp3(*layout, layout->tracks[i]))
      t.audio->sourceBytes = uint32_t(FileSize(layout->tracks[i].filePath));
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
      Tell(MessageId::TrackShort, L->filePath, L->number + 1, L->length - s->blocksDone);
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
  const std::vector<LayoutPiece> pieces = TrackPieces(*layout_, L->number);
  const bool pieced = pieces.size() > 1;  // read as one stream, sector by sector
  BufferedFile opened =
      pieced ? BufferedFile::Adopt(OpenPieceStream(pieces, L->sectorSize)) : OpenRegularBuffered(L->filePath);
  FILE* source = opened.get();
  if (!source) {
    Tell(MessageId::CannotOpen, L->filePath);
    return false;
  }
  const int size = int(L->sectorSize);
  int64_t skip = L->number == 0 ? 16 : 0;  // the first track's system area is not stored
  const int64_t from =
      (pieced ? 0 : int64_t(L->fileOffset)) + skip * size;  // a stream of pieces starts at the track
  image->currentStream = s;
  s->dataOffset = ftello(image->file);
  s->blocksDone = int(skip);
  Progress().Add(skip * size);
  bool done;
  if (s->method != vzi::kMethodNone && size == 2352) {  // a MODE1/2352 track offered as 2048-byte blocks
    const bool systemAreaRebuilds = L->number != 0 || SystemAreaDiffers(*layout_) == 0;
    Mode1Packing r = fseeko(source, from, SEEK_SET) == 0
                         ? PackMode1Blocks(*this, image, source, L->filePath, systemAreaRebuilds)
                         : Mode1Packing::Failed;
    if (r != Mode1Packing::KeptRaw) return r == Mode1Packing::Stored;
  }
  if (s->method != vzi::kMethodNone) {  // read through the stream: positioned first
    done = fseeko(source, from, SEEK_SET) == 0 && CompressDataTrack(*this, image, source, L->filePath);
  } else if (!pieced && (size == 2048 || size == 2352)) {  // stored as they are: copied file to file
    int64_t bytes = int64_t(L->length - s->blocksDone) * size, copied = 0;
    int64_t first = s->blocksDone;
    CopyResult r = AppendDirect(fileno(source), from, bytes > 0 ? bytes : 0, image->file, &copied,
                                [&](int64_t n) { Progress().ShowBlocks(first + n / size, L->length); });
    s->blocksDone += int(copied / size);
    image->position += copied;
    if (r == CopyResult::WriteFailed) ShowWriteFailed(image->path);
    if (r == CopyResult::Done && copied < bytes)
      Tell(MessageId::TrackShort, L->filePath, L->number + 1, (bytes - copied) / size);
    done = r == CopyResult::Done && copied >= bytes;  // a source that ends early fails too
  } else {
    done = CopySectors(L, source, from);
  }
  return done;
}

// The sectors one by one: byte-swapped samples, or sectors longer than
// 2352 bytes (their sub-channel data dropped). *sectors: those written (fewer
// when the file ends early).
bool PackDiscImage::ConvertAudioSectors(const LayoutTrack& L, const LayoutPiece& q, FILE* source,
                                        OutputFile* wav, int64_t* sectors) {
  const size_t size = L.sectorSize;
  const bool swap = q.bigEndianSamples != 0;  // WAV samples are little-endian
  *sectors = 0;
  if (q.sectors > 0 && fseeko(source, int64_t(q.fileOffset), SEEK_SET) != 0) {
    Tell(MessageId::CannotOpen, q.filePath);
    return false;
  }
  std::vector<uint8_t> buffer(16 * size);
  for (int64_t done = 0; done < q.sectors; done += 16) {
    int64_t n = q.sectors - done < 16 ? q.sectors - done : 16;
    const size_t bytes = fread(buffer.data(), 1, size_t(n) * size, source);
    int64_t got = int64_t(bytes / size);
    // A file that ends inside the piece's last sector: it is filled up.
    if (bytes % size != 0 && done + got + 1 == q.sectors && size - bytes % size == q.padBytes) {
      memset(buffer.data() + bytes, 0, q.padBytes);
      got++;
    }
    for (int64_t k = 0; k < got; k++) {
      uint8_t* sector = buffer.data() + size_t(k) * size;
      if (swap)
        for (size_t b = 0; b < 2352; b += 2) std::swap(sector[b], sector[b + 1]);
      if (fwrite(sector, 1, 2352, wav->file()) != 2352) {
        ShowWriteFailed(wav->finalPath());
        return false;
      }
    }
    *sectors += got;
    Progress().Add(got * int64_t(size));
    Progress().ShowBlocks(audioDone_ + done + got, L.length);
    if (Stopped()) return false;
    if (got < n) break;  // the file ended early
  }
  return true;
}

// A FLAC, Ogg or MP3 file's stretch: its samples decoded into the WAV file
// (an MP3's last sector filled up with silence, and one that a file ends
// inside of).
bool PackDiscImage::DecodeAudioPiece(const LayoutTrack& L, const LayoutPiece& q, OutputFile* wav) {
  bool writeFailed = false, stopped = false;
  int writeError = 0;  // the decoder reads on after a failed write
  int64_t want = q.sectors * 2352, done = 0;
  auto put = [&](const uint8_t* pcm, size_t n) {
    if (fwrite(pcm, 1, n, wav->file()) != n) {
      writeError = errno;
      return !(writeFailed = true);
    }
    Progress().Add(int64_t(n));
    done += int64_t(n);
    Progress().ShowBlocks(audioDone_ + done / 2352, L.length);
    return !(stopped = Stopped());
  };
  int64_t got = sheetAudio_.Read(q.filePath, q.coding, int64_t(q.fileOffset), want, put);
  if (got >= 0 && got < want && (want - got == q.padBytes || (q.coding == kCodingMp3 && want - got < 2352))) {
    std::vector<uint8_t> silence(size_t(want - got));
    if (put(silence.data(), silence.size())) got = want;
  }
  if (writeFailed) {
    ShowWriteFailed(wav->finalPath(), writeError);
    return false;
  }
  if (got < 0) {
    if (!stopped) Tell(MessageId::CannotOpen, q.filePath);
    return false;
  }
  if (got < want) {
    Tell(MessageId::TrackShort, q.filePath, L.number + 1, (want - got + 2351) / 2352);
    return false;
  }
  return true;
}

// Silence no file holds (between the stretches of a sheet's track).
bool PackDiscImage::WriteSilence(const LayoutTrack& L, int64_t sectors, OutputFile* wav) {
  const std::vector<uint8_t> silence(2352 * 16);
  for (int64_t done = 0; done < sectors; done += 16) {
    size_t n = size_t(std::min<int64_t>(16, sectors - done));
    if (fwrite(silence.data(), 2352, n, wav->file()) != n) {
      ShowWriteFailed(wav->finalPath());
      return false;
    }
    Progress().Add(int64_t(n) * 2352);
    Progress().ShowBlocks(audioDone_ + done + int64_t(n), L.length);
    if (Stopped()) return false;
  }
  return true;
}

// One stretch of an audio track appended to its WAV file; *sectors: those
// written (fewer when a raw file ends early).
bool PackDiscImage::AppendAudioPiece(const LayoutTrack& L, const LayoutPiece& q, OutputFile* wav,
                                     int64_t* sectors) {
  *sectors = q.sectors;
  if (q.filePath.empty()) return WriteSilence(L, q.sectors, wav);
  if (q.coding != kCodingRaw) return DecodeAudioPiece(L, q, wav);
  BufferedFile opened = OpenRegularBuffered(q.filePath.c_str());
  FILE* source = opened.get();
  if (!source) {
    Tell(MessageId::CannotOpen, q.filePath);
    return false;
  }
  bool ok;
  if (L.sectorSize == 2352 &&
      !q.bigEndianSamples) {  // the samples are the sectors as they are: copied file to file
    int64_t copied = 0;
    const int64_t stored = q.sectors * 2352 - q.padBytes;  // a file that ends inside the last sector
    CopyResult r =
        AppendDirect(fileno(source), int64_t(q.fileOffset), stored, wav->file(), &copied,
                     [&](int64_t done) { Progress().ShowBlocks(audioDone_ + done / 2352, L.length); });
    ok = r == CopyResult::Done;
    if (r == CopyResult::WriteFailed) ShowWriteFailed(wav->finalPath());
    if (ok && q.padBytes > 0 && copied == stored) {  // filled up with silence
      const std::vector<uint8_t> silence(q.padBytes);
      ok = fwrite(silence.data(), 1, silence.size(), wav->file()) == silence.size();
      if (!ok) ShowWriteFailed(wav->finalPath());
      copied += q.padBytes;
    }
    *sectors = copied / 2352;
    // A file that ends inside a sector: the piece of it is taken back.
    if (ok && copied % 2352 != 0) ok = fseeko(wav->file(), -(copied % 2352), SEEK_CUR) == 0;
  } else {
    ok = ConvertAudioSectors(L, q, source, wav, sectors);
  }
  return ok;
}

bool PackDiscImage::ExtractAudioTrack(LayoutTrack* L, OutputFile* wav) {
  if (L->kind != kLayoutAudio || L->sectorSize < 2352) {
    Tell(MessageId::CannotOpen, L->filePath);
    return false;
  }
  uint8_t header[kWavHeaderBytes];
  WavHeader(header, 0);
  if (fwrite(header, 1, sizeof header, wav->file()) != sizeof header) {
    ShowWriteFailed(wav->finalPath());
    return false;
  }
  int64_t total = 0;
  audioDone_ = 0;
  for (const LayoutPiece& q : TrackPieces(*layout_, L->number)) {
    int64_t sectors = 0;
    if (!AppendAudioPiece(*L, q, wav, &sectors)) return false;
    total += sectors;
    audioDone_ = total;
  }
  // A raw file that ended early shortens the track.
  if (total < L->length) L->length = int(total);
  WavHeader(header, uint32_t(int64_t(L->length) * 2352));
  const off_t end = kWavHeaderBytes + off_t(L->length) * 2352;
  bool ok = fflush(wav->file()) == 0 && ftruncate(fileno(wav->file()), end) == 0 &&
            fseeko(wav->file(), 0, SEEK_SET) == 0 &&
            fwrite(header, 1, sizeof header, wav->file()) == sizeof header;
  if (!ok) ShowWriteFailed(wav->finalPath());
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

// What the progress counts for a track: the bytes read of a disc's
// sectors, or of an MP3 file wrapped whole.
int64_t PackDiscImage::ProgressBytes(int i) const {
  const TrackRecord& t = image_->tracks[i];
  if (const AudioFileRecord* a = TrackAudio(t); a && WrapsWholeMp3(*layout_, layout_->tracks[i]))
    return a->sourceBytes;
  return int64_t(layout_->tracks[i].length) * layout_->tracks[i].sectorSize;
}

bool PackDiscImage::WriteAudioTrack(LayoutTrack* L) {
  TrackRecord* t = &image_->tracks[L->number];
  OutputFile wav;
  if (WrapsWholeMp3(*layout_, *L)) {
    if (!WrapMp3Into(*this, L->filePath, t->sourcePath, &wav)) return false;
  } else {
    if (!wav.Create(t->sourcePath.c_str())) {
      Tell(MessageId::CannotCreate, t->sourcePath.c_str());
      return false;
    }
    ShowLeftover(wav);
    if (!ExtractAudioTrack(L, &wav)) return false;
  }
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
    return PackTrackFiles(Host(), Options).Start(path);
  if (read != ReadResult::Ok && layout_->refusal == kRefusedSheet &&
      !SheetRefused(*this, path, layout_.get(), &read))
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
    Tell(MessageId::CannotDescribe, out_);
    return FileOutcome::RunEnded;
  }
  std::vector<std::string> inputs{path};
  for (const std::string& file : LayoutFiles(*layout_)) inputs.push_back(file);
  if (!NotAnInput(out_, inputs)) return FileOutcome::RunEnded;
  OutputFile file;
  bool replace = false;
  if (!CreateImageFile(*this, image_.get(), out_, BytesToWrite(), &file, &replace))
    return FileOutcome::RunEnded;
  int64_t total = 0;
  for (int i = 0; i < layout_->trackCount; i++) total += ProgressBytes(i);
  Progress().Begin(total);
  if (!WriteTracks(&file) || !FinishImageFile(*this, image_.get(), &file, replace)) {
    RemovePlacedFiles(&placed_);
    return FileOutcome::RunEnded;
  }
  return FileOutcome::Done;
}
