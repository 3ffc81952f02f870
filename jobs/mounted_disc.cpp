// The files of a mounted image (see mounted_disc.h): the sheet is text made
// once; a BIN is made sector by sector from its tracks as -c makes it (the
// gap first, data tracks with the sync, header, EDC and ECC the image does
// not store, audio as the PCM of the WAV, cut or padded with silence); a
// track file is the stored blocks cut as extraction cuts them.
#include "mounted_disc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "byte_io.h"
#include "conversion_options.h"
#include "layout_sectors.h"
#include "message_catalogue.h"
#include "mp3_decoding.h"
#include "output_names.h"
#include "path_utils.h"
#include "sector_synthesis.h"
#include "track_probes.h"

namespace {

constexpr int64_t kSector = kCdSectorBytes;

MountedFile NewFile(MountedFile::Kind kind, std::string name, int64_t size = 0) {
  MountedFile f;
  f.kind = kind;
  f.name = std::move(name);
  f.size = size;
  return f;
}

}  // namespace

std::unique_ptr<MountedDisc> MountedDisc::Open(const std::string& imagePath, const ConversionOptions& options,
                                               bool japanese) {
  std::unique_ptr<MountedDisc> disc(new MountedDisc);
  disc->blocks_ = StreamBlocks::Open(imagePath);
  if (!disc->blocks_) return nullptr;
  disc->path_ = imagePath;
  disc->japanese_ = japanese;
  struct stat st;
  if (stat(imagePath.c_str(), &st) == 0) disc->time_ = st.st_mtim;
  disc->Build(options);
  return disc;
}

std::unique_ptr<MountedDisc> MountedDisc::OpenLayout(std::unique_ptr<DiscImage> table,
                                                     std::unique_ptr<LayoutSectors> sectors,
                                                     const ConversionOptions& options, bool japanese) {
  std::unique_ptr<MountedDisc> disc(new MountedDisc);
  disc->path_ = table->path;
  disc->table_ = std::move(table);
  disc->layout_ = std::move(sectors);
  disc->japanese_ = japanese;
  struct stat st;
  if (stat(disc->path_.c_str(), &st) == 0) disc->time_ = st.st_mtim;
  disc->Build(options);
  return disc;
}

MountedDisc::MountedDisc() = default;

MountedDisc::~MountedDisc() {
  for (auto& a : audio_)
    if (a && a->fd >= 0) close(a->fd);
}

// The files, their sizes and the sheet, from the track table alone (and the
// first sector of a raw track that is not the first, whose header tells the
// track's mode as it does for -c).
void MountedDisc::Build(const ConversionOptions& options) {
  const DiscImage& image = this->image();
  const std::string base = BaseName(image.path.c_str());
  const bool single = options.singleBin;
  audio_.resize(size_t(image.trackCount));
  std::vector<int> modes(size_t(image.trackCount), 1);
  MountedFile* bin = nullptr;
  for (int i = 0; i < image.trackCount; i++) {
    const TrackRecord& t = image.tracks[i];
    if (!bin || !single) {
      files_.push_back(
          NewFile(MountedFile::Kind::Bin, CueBinFileName(base, single ? 1 : image.trackCount, i + 1)));
      bin = &files_.back();
      sheet_ += CueFileLine(bin->name);
    }
    MountedFile::BinTrack part{i, GapBefore(&image, i), bin->size / kSector, 0};
    if (layout_) {
      part.mode = layout_->Mode(i);
    } else if (const StreamRecord* s = TrackStream(t)) {
      std::vector<uint8_t> first(size_t(std::max(t.blockSize, 1)));
      int64_t failed;
      const bool read = t.type == kTrackRaw && blocks_->Read(s->index, 0, 1, first.data(), &failed);
      part.mode = DataTrackMode(t, blocks_->FirstRunSectorMode(s->index), read ? first.data() : nullptr);
    } else if (t.type == kTrackAudio) {
      auto audio = std::make_unique<Audio>();
      WavInfo wav{};
      audio->kind = AudioKindOf(ProbeWavFile(t.sourcePath.c_str(), &wav), wav);
      audio->missing = !FileExists(t.sourcePath.c_str());
      if (audio->kind == CdAudioKind::Pcm) {
        audio->dataOffset = ftello(wav.file);
        struct stat st;
        int64_t inFile = fstat(fileno(wav.file), &st) == 0 ? int64_t(st.st_size) - audio->dataOffset : 0;
        audio->available = std::max<int64_t>(std::min<int64_t>(wav.dataSize, inFile), 0);
        audio->fd = open(t.sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
      }
      if (wav.file) CloseWavProbe(&wav);
      audio_[size_t(i)] = std::move(audio);
    } else {
      part.mode = 1;  // a track of unknown type: -c refuses it, and every read of it fails
    }
    modes[size_t(i)] = part.mode;
    TrackSectors sectors;
    sectors.mode = part.mode;
    sheet_ += CueTrackLines(i + 1, CueTrackType(sectors), part.begin, part.gap);
    bin->size += (part.gap + std::max(t.length, 0)) * kSector;
    bin->tracks.push_back(part);
  }
  files_.push_back(NewFile(MountedFile::Kind::Sheet, base + ".cue", int64_t(sheet_.size())));
  for (int k = 0; k < image.streamCount; k++) {
    const TrackRecord& t = *image.streams[k].track;
    MountedFile f = NewFile(MountedFile::Kind::Track, ExtractedTrackFileName(&image, t.number, options));
    f.stream = k;
    f.outputSize = ExtractedBlockSize(t.type, options);
    if (layout_ && t.type == kTrackData)  // cut from 2352-byte sectors: a mode-1 sector's user data
      f.offset = kSectorHeadBytes;
    else
      f.offset = ExtractedBlockOffset(t.type, f.outputSize, modes[size_t(t.number)]);
    f.size = int64_t(std::max(t.length, 0)) * f.outputSize;
    files_.push_back(std::move(f));
  }
}

// ============================================================ reading

int64_t MountedDisc::Read(size_t index, int64_t offset, size_t size, uint8_t* out, MessageRequest* fault) {
  const MountedFile& f = files_[index];
  if (offset < 0 || offset >= f.size) return 0;
  size = size_t(std::min<int64_t>(int64_t(size), f.size - offset));
  if (f.kind == MountedFile::Kind::Sheet) {
    memcpy(out, sheet_.data() + offset, size);
    return int64_t(size);
  }
  const int64_t unit = f.kind == MountedFile::Kind::Bin ? kSector : f.outputSize;
  const int64_t first = offset / unit, last = (offset + int64_t(size) - 1) / unit;
  // Buffers of each serving thread, kept: a fresh large one per read would
  // be mapped and faulted in anew every time.
  thread_local std::vector<uint8_t> units, stored;
  units.resize(size_t(last - first + 1) * size_t(unit));
  bool ok;
  if (f.kind == MountedFile::Kind::Bin) {
    ok = BinSectors(f, first, last - first + 1, units.data(), fault);
  } else if (layout_) {
    const int track = image().streams[f.stream].track->number;
    stored.resize(size_t(last - first + 1) * kSector);
    int64_t failed;
    LayoutSectors::Fault why;
    ok = layout_->Read(track, first, last - first + 1, stored.data(), &failed, &why);
    if (!ok)
      Fault(track, failed, fault);
    else
      for (int64_t b = 0; b <= last - first; b++)
        memcpy(units.data() + b * unit, stored.data() + b * kSector + f.offset, size_t(unit));
  } else {
    const int s = f.stream;
    const int blockSize = blocks_->image().streams[s].track->blockSize;
    stored.resize(size_t(last - first + 1) * size_t(blockSize));
    int64_t failed;
    ChunkFault why;
    ok = blocks_->Read(s, first, last - first + 1, stored.data(), &failed, &why);
    if (!ok)
      Fault(blocks_->image().streams[s].track->number, failed, fault, why);
    else
      for (int64_t b = 0; b <= last - first; b++)
        memcpy(units.data() + b * unit, stored.data() + b * blockSize + f.offset, size_t(unit));
  }
  if (!ok) return -1;
  memcpy(out, units.data() + (offset - first * unit), size);
  return int64_t(size);
}

// Sectors [first, first + count) of a BIN, track by track.
bool MountedDisc::BinSectors(const MountedFile& f, int64_t first, int64_t count, uint8_t* out,
                             MessageRequest* fault) {
  const DiscImage& image = this->image();
  for (const MountedFile::BinTrack& part : f.tracks) {
    const int64_t end = part.begin + part.gap + std::max(image.tracks[part.track].length, 0);
    if (count == 0) break;
    if (first >= end) continue;
    const int64_t n = std::min(count, end - first);
    if (!TrackPart(part.track, part.gap, part.mode, first - part.begin, n, out, fault)) return false;
    first += n;
    count -= n;
    out += n * kSector;
  }
  return true;
}

// Sectors of one track's part of a BIN, counted from its gap's first.
bool MountedDisc::TrackPart(int track, int64_t gap, int mode, int64_t first, int64_t count, uint8_t* out,
                            MessageRequest* fault) {
  if (layout_) return LayoutPart(track, gap, mode, first, count, out, fault);
  const TrackRecord& t = blocks_->image().tracks[track];
  if (t.type == kTrackAudio) {
    // Silence in the gap, then the track's PCM.
    int64_t from = first * kSector, to = (first + count) * kSector, g = gap * kSector;
    if (from < g) memset(out, 0, size_t(std::min(to, g) - from));
    if (to <= g) return true;
    int64_t at = std::max(from, g);
    return AudioBytes(track, at - g, size_t(to - at), out + (at - from), fault);
  }
  const StreamRecord* s = TrackStream(t);
  if (!s) {
    Fault(track, std::max<int64_t>(first - gap, 0), fault);
    return false;
  }
  for (; count > 0 && first < gap; first++, count--, out += kSector)
    GapSector(out, uint32_t(int64_t(t.start) - gap + first), mode);
  if (count == 0) return true;
  const int64_t block = first - gap;
  int64_t failed;
  ChunkFault why;
  if (t.blockSize == kSector) {
    if (blocks_->Read(s->index, block, count, out, &failed, &why)) return true;
    Fault(track, failed, fault, why);
    return false;
  }
  thread_local std::vector<uint8_t> data;
  data.resize(size_t(count) * 2048);
  if (!blocks_->Read(s->index, block, count, data.data(), &failed, &why)) {
    Fault(track, failed, fault, why);
    return false;
  }
  mode1_.Make(out, data.data(), size_t(count), uint32_t(t.start + block));
  return true;
}

// The same for a disc image's track: the gap as -c makes it (silence, or
// empty sectors of the track's mode, and at its end the sound the disc
// keeps there), then the track's sectors.
bool MountedDisc::LayoutPart(int track, int64_t gap, int mode, int64_t first, int64_t count, uint8_t* out,
                             MessageRequest* fault) {
  const TrackRecord& t = table_->tracks[track];
  const int64_t made = gap - std::min<int64_t>(layout_->StoredGap(track), gap);
  for (; count > 0 && first < made; first++, count--, out += kSector)
    if (mode == 0)
      memset(out, 0, kSector);
    else
      GapSector(out, uint32_t(int64_t(t.start) - gap + first), mode);
  if (count == 0) return true;
  int64_t failed;
  LayoutSectors::Fault why;
  if (layout_->Read(track, first - gap, count, out, &failed, &why)) return true;
  Fault(track, failed, fault);
  return false;
}

// PCM bytes [offset, offset + size) of an audio track: the WAV's sound, then silence.
bool MountedDisc::AudioBytes(int track, int64_t offset, size_t size, uint8_t* out, MessageRequest* fault) {
  Audio* a = audio_[size_t(track)].get();
  if (a->kind == CdAudioKind::Mp3 && !DecodeMp3(track, a)) {
    AudioFault(track, fault);
    return false;
  }
  if (a->kind == CdAudioKind::Unusable || a->fd < 0) {
    AudioFault(track, fault);
    return false;
  }
  size_t sound = size_t(std::clamp<int64_t>(a->available - offset, 0, int64_t(size)));
  size_t got = 0;
  while (got < sound) {
    ssize_t n = pread(a->fd, out + got, sound - got, off_t(a->dataOffset + offset + int64_t(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  memset(out + got, 0, size - got);  // as -c, sound that ends early is followed by silence
  return true;
}

// An MP3 track is decoded once, as -c decodes it, into a temporary file
// (which takes no name: it goes with the mount).
bool MountedDisc::DecodeMp3(int track, Audio* a) {
  std::lock_guard<std::mutex> hold(a->decoding);
  if (a->decoded) return a->fd >= 0;
  a->decoded = true;
  const TrackRecord& t = blocks_->image().tracks[track];
  WavInfo wav{};
  if (AudioKindOf(ProbeWavFile(t.sourcePath.c_str(), &wav), wav) != CdAudioKind::Mp3) {
    if (wav.file) CloseWavProbe(&wav);
    return false;
  }
  FILE* pcm = tmpfile();
  int64_t got = -1;
  if (pcm) {
    int fd = fileno(pcm);
    got =
        DecodeMp3ToCdAudio(wav.file, wav.dataSize, int64_t(t.length) * kSector,
                           [fd](const uint8_t* data, size_t size) { return WriteAll(fd, data, size) == 1; });
  }
  CloseWavProbe(&wav);
  if (got < 0) {
    if (pcm) fclose(pcm);
    return false;
  }
  a->fd = dup(fileno(pcm));
  fclose(pcm);
  a->dataOffset = 0;
  a->available = got;
  return a->fd >= 0;
}

// ============================================================ faults

void MountedDisc::Fault(int track, int64_t block, MessageRequest* fault, ChunkFault why) {
  std::lock_guard<std::mutex> hold(toldLock_);
  *fault = {};
  if (blocks_ && blocks_->Changed()) {
    if (told_.insert({-2, -2}).second)
      *fault = CatalogueMessage(MessageId::MountImageChanged, japanese_, path_.c_str());
    return;
  }
  const TrackRecord& t = image().tracks[track];
  if (told_.size() >= 100000 || !told_.insert({track, block}).second) return;
  if (why != ChunkFault::None)
    *fault = CatalogueMessage(MessageId::MountBlockDamaged, japanese_, path_.c_str(), track + 1,
                              (long long)(t.start + block), ChunkFaultText(why, japanese_));
  else
    *fault = CatalogueMessage(MessageId::MountSectorUnreadable, japanese_, path_.c_str(), track + 1,
                              (long long)(t.start + block));
}

void MountedDisc::AudioFault(int track, MessageRequest* fault) {
  std::lock_guard<std::mutex> hold(toldLock_);
  *fault = {};
  if (!told_.insert({track, -1}).second) return;
  const TrackRecord& t = blocks_->image().tracks[track];
  const Audio& a = *audio_[size_t(track)];
  *fault = CatalogueMessage(a.missing ? MessageId::AudioMissing : MessageId::AudioNotPcm, japanese_,
                            path_.c_str(), track + 1, t.sourcePath.c_str());
}
