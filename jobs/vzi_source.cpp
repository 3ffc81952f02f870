// A VZI image's sectors (see vzi_source.h).
#include "vzi_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "byte_io.h"
#include "cd_sectors.h"
#include "mp3_decoding.h"
#include "stream_blocks.h"
#include "track_probes.h"

namespace {

constexpr int64_t kSector = kCdSectorBytes;

// The CD sectors one MP3 frame lasts once converted to 44.1 kHz: 1152
// samples from 32 kHz on (MPEG-1), 576 below.
int Mp3FrameSectors(uint32_t sampleRate) {
  if (sampleRate == 0) return 0;
  const int64_t samples = sampleRate >= 32000 ? 1152 : 576;
  const int64_t cdSamples = (samples * 44100 + sampleRate - 1) / sampleRate;
  return int((cdSamples + 587) / 588);
}

}  // namespace

CdAudioKind AudioKindOf(bool probed, const WavInfo& wav) {
  if (probed && wav.channels == 2 && wav.sampleRate == 44100 && wav.bitsPerSample == 16 &&
      wav.blockAlign == 4)
    return CdAudioKind::Pcm;
  if (probed && wav.bitsPerSample == 0 && wav.blockAlign == 1)
    return CdAudioKind::Mp3;  // an MP3 held in a WAV container
  return CdAudioKind::Unusable;
}

int DataTrackMode(const TrackRecord& t, int runSectorMode, const uint8_t* firstBlock) {
  if (t.type != kTrackRaw) return 1;
  if (runSectorMode == 1 || runSectorMode == 2) return runSectorMode;
  return firstBlock && firstBlock[15] == 1 ? 1 : 2;
}

// A read that stops at the end of the file is a short image; one that
// stops before it met data it cannot decode.
ReadFault IncompleteStream(const DiscImage* image) {
  struct stat st;
  const bool atEnd = image->chunkFault == ChunkFault::CutShort ||
                     (image->chunkFault == ChunkFault::None &&
                      (feof(image->file) ||
                       (fstat(fileno(image->file), &st) == 0 && image->position >= int64_t(st.st_size))));
  ReadFault fault{atEnd ? ReadFault::Why::Short : ReadFault::Why::Damaged, image->currentStream->blocksDone};
  if (!atEnd) fault.reason = image->chunkFault;
  return fault;
}

std::unique_ptr<VziSource> VziSource::Open(std::unique_ptr<DiscImage> image, Access access) {
  std::unique_ptr<VziSource> disc(new VziSource);
  disc->image_ = std::move(image);
  disc->access_ = access;
  disc->modes_.assign(size_t(disc->image_->trackCount), -1);
  disc->ProbeAudio();
  if (access == Access::AtRandom) {
    CloseImage(disc->image_.get());  // the table stays; the random reader opens the file itself
    if (!disc->OpenRandom()) return nullptr;
  }
  return disc;
}

VziSource::~VziSource() {
  for (auto& a : audio_)
    if (a && a->fd >= 0) close(a->fd);
}

// Each audio track's WAV probed once: what it holds and where its PCM lies.
void VziSource::ProbeAudio() {
  audio_.resize(size_t(image_->trackCount));
  for (int i = 0; i < image_->trackCount; i++) {
    const TrackRecord& t = image_->tracks[i];
    if (t.type != kTrackAudio) continue;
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
    } else if (audio->kind == CdAudioKind::Mp3) {
      audio->mp3FrameSectors = Mp3FrameSectors(wav.sampleRate);
    }
    if (wav.file) CloseWavProbe(&wav);
    audio_[size_t(i)] = std::move(audio);
  }
}

bool VziSource::OpenRandom() {
  if (randomOpen_) return random_ != nullptr;
  std::lock_guard<std::mutex> hold(randomLock_);
  if (!randomOpen_) {
    random_ = StreamBlocks::Open(image_->path);
    randomOpen_ = true;
  }
  return random_ != nullptr;
}

// ============================================================ modes

int VziSource::Mode(int track) {
  const TrackRecord& t = image_->tracks[track];
  if (t.type == kTrackAudio) return 0;
  const StreamRecord* s = TrackStream(t);
  if (t.type != kTrackRaw || !s) return 1;  // a track of unknown type: every read of it fails
  {
    std::lock_guard<std::mutex> hold(modeLock_);
    if (modes_[size_t(track)] >= 0) return modes_[size_t(track)];
  }
  int mode = -1;
  if (access_ == Access::InOrder) {
    // The reader tells it from the track's first run when it stands there,
    // or is done with the track before it.
    std::lock_guard<std::mutex> hold(cursorLock_);
    const int at = image_->currentStream->index;
    const bool done = started_ && (next_ >= image_->currentStream->track->length ||
                                   streamFault_.why != ReadFault::Why::None);
    if (!lost_ && (s->index == at || (s->index > at && done)) && EnterStream(s->index))
      mode = DataTrackMode(t, run_.sectorMode, run_.count > 0 ? run_.buffer.data() : nullptr);
  }
  if (mode < 0) {
    std::vector<uint8_t> first(kSector);
    int64_t failed;
    const bool read = OpenRandom() && random_->Read(s->index, 0, 1, first.data(), &failed);
    mode =
        DataTrackMode(t, random_ ? random_->FirstRunSectorMode(s->index) : 0, read ? first.data() : nullptr);
  }
  std::lock_guard<std::mutex> hold(modeLock_);
  modes_[size_t(track)] = mode;
  return mode;
}

// ============================================================ reading

bool VziSource::Read(int track, int64_t first, int64_t count, uint8_t* out, ReadFault* fault) {
  *fault = {};
  const TrackRecord& t = image_->tracks[track];
  if (t.type == kTrackAudio) return AudioRead(track, first, count, out, fault);
  const StreamRecord* s = TrackStream(t);
  if (!s) {
    *fault = {ReadFault::Why::Damaged, first};
    return false;
  }
  if (count == 0) return true;
  if (access_ == Access::InOrder) {
    std::unique_lock<std::mutex> hold(cursorLock_, std::try_to_lock);
    if (hold.owns_lock() && Reaches(s->index, first)) return InOrderRead(s->index, first, count, out, fault);
  }
  return RandomRead(track, first, count, out, false, fault);
}

bool VziSource::ReadUserData(int track, int64_t first, int64_t count, uint8_t* out, ReadFault* fault) {
  const TrackRecord& t = image_->tracks[track];
  if (t.type != kTrackData || !TrackStream(t))
    return DiscSource::ReadUserData(track, first, count, out, fault);
  *fault = {};
  return RandomRead(track, first, count, out, true, fault);
}

// Blocks read where StreamBlocks has them; 2048-byte ones made into
// sectors unless their user data is wanted.
bool VziSource::RandomRead(int track, int64_t first, int64_t count, uint8_t* out, bool userData,
                           ReadFault* fault) {
  const TrackRecord& t = image_->tracks[track];
  const int s = t.stream->index;
  int64_t failed = first;
  ChunkFault why = ChunkFault::None;
  bool ok = OpenRandom();
  if (ok && (t.blockSize == kSector || userData)) {
    ok = random_->Read(s, first, count, out, &failed, &why);
  } else if (ok) {
    // Buffers of each reading thread, kept: a fresh large one per read
    // would be mapped and faulted in anew every time.
    thread_local std::vector<uint8_t> data;
    data.resize(size_t(count) * 2048);
    ok = random_->Read(s, first, count, data.data(), &failed, &why);
    if (ok) mode1_.Make(out, data.data(), size_t(count), uint32_t(t.start + first));
  }
  if (ok) return true;
  *fault = {random_ && random_->Changed() ? ReadFault::Why::Changed : ReadFault::Why::Damaged, failed, why};
  return false;
}

// True when the reader in order can hand out stream s from `first`: where
// the last read of its stream ended, or at the start of a later stream.
bool VziSource::Reaches(int s, int64_t first) {
  const int at = image_->currentStream->index;
  if (s > at) return first == 0;
  if (s < at) return false;
  if (!started_) return first == 0;
  return first == next_ || (streamFault_.why != ReadFault::Why::None && first >= streamFault_.block);
}

// Moves the reader to stream s (forward only) and reads its first run.
bool VziSource::EnterStream(int s) {
  while (!lost_ && image_->currentStream->index < s) {
    started_ = false;
    if (!NextStream(image_.get())) lost_ = true;
  }
  if (lost_) return false;
  if (started_) return true;
  started_ = true;
  next_ = 0;
  used_ = 0;
  streamFault_ = {};
  run_.blockSize = image_->currentStream->track->blockSize;
  if (ReadFirstRun(image_.get(), &run_) == 0) streamFault_ = IncompleteStream(image_.get());
  return true;
}

// The next run of the stream; blocks of the last one that wait in the
// batch keep their place.
bool VziSource::NextRun(ReadFault* fault) {
  if (!blocks_.empty()) {
    held_.push_back(std::move(run_));
    if (!spare_.empty()) {
      run_ = std::move(spare_.back());
      spare_.pop_back();
    } else {
      run_ = BlockRun{};
    }
  }
  run_.blockSize = image_->currentStream->track->blockSize;
  used_ = 0;
  if (ReadNextRun(image_.get(), &run_) > 0) return true;
  streamFault_ = IncompleteStream(image_.get());
  *fault = streamFault_;
  return false;
}

bool VziSource::InOrderRead(int s, int64_t first, int64_t count, uint8_t* out, ReadFault* fault) {
  if (!EnterStream(s)) {
    *fault = {ReadFault::Why::Unreachable, first};
    return false;
  }
  const TrackRecord& t = *image_->currentStream->track;
  if (streamFault_.why != ReadFault::Why::None && first >= streamFault_.block) {
    *fault = streamFault_;
    return false;
  }
  const int size = t.blockSize;
  blocks_.clear();
  int64_t done = 0;
  bool ok = true;
  while (done < count) {
    if (used_ == run_.count && !(ok = NextRun(fault))) break;
    const int take = int(std::min<int64_t>(count - done, run_.count - used_));
    const uint8_t* from = run_.buffer.data() + size_t(used_) * size_t(size);
    if (size == kSector)
      memcpy(out + done * kSector, from, size_t(take) * kSector);
    else
      for (int i = 0; i < take; i++) blocks_.push_back(from + size_t(i) * 2048);
    used_ += take;
    done += take;
    next_ += take;
  }
  if (!blocks_.empty()) mode1_.Make(out, blocks_.data(), blocks_.size(), uint32_t(t.start + first));
  blocks_.clear();
  for (BlockRun& r : held_) spare_.push_back(std::move(r));
  held_.clear();
  return ok;
}

// ============================================================ audio

// PCM sectors of an audio track: the WAV's sound, then silence. Sound the
// file held when the disc was opened and no longer holds is a fault.
bool VziSource::AudioRead(int track, int64_t first, int64_t count, uint8_t* out, ReadFault* fault) {
  Audio* a = audio_[size_t(track)].get();
  if (a->kind == CdAudioKind::Mp3 && !DecodeMp3(track, a)) {
    *fault = {a->missing ? ReadFault::Why::AudioMissing : ReadFault::Why::AudioBad, first};
    return false;
  }
  if (a->kind == CdAudioKind::Unusable || a->fd < 0) {
    *fault = {a->missing ? ReadFault::Why::AudioMissing : ReadFault::Why::AudioBad, first};
    return false;
  }
  if (count == 0) return true;
  const int64_t offset = first * kSector, size = count * kSector;
  const int64_t sound = std::clamp<int64_t>(a->available - offset, 0, size);
  int64_t got = 0;
  while (got < sound) {
    ssize_t n = pread(a->fd, out + got, size_t(sound - got), off_t(a->dataOffset + offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  if (got < sound) {
    *fault = {ReadFault::Why::AudioCut, first + got / kSector};
    return false;
  }
  memset(out + got, 0, size_t(size - got));  // the track goes on in silence after its sound
  return true;
}

// An MP3 track is decoded once, into a temporary file (which takes no name:
// it goes with the source).
bool VziSource::DecodeMp3(int track, Audio* a) {
  std::lock_guard<std::mutex> hold(a->decoding);
  if (a->decoded) return a->fd >= 0;
  a->decoded = true;
  const TrackRecord& t = image_->tracks[track];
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

TrackSound VziSource::Sound(int track) {
  const TrackRecord& t = image_->tracks[track];
  const Audio* a = t.type == kTrackAudio ? audio_[size_t(track)].get() : nullptr;
  if (!a) return {};
  const int64_t bytes = std::min<int64_t>(a->available, int64_t(std::max(t.length, 0)) * kSector);
  // Decoded MP3 ends where its last frame ends; the packer counted that part
  // sector as a whole one.
  if (a->kind == CdAudioKind::Mp3) return {(bytes + kSector - 1) / kSector, a->mp3FrameSectors};
  return {bytes / kSector, 0};
}
