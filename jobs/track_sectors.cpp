// A track's CUE/BIN sectors (see track_sectors.h): data tracks read from the
// image, 2048-byte blocks given the sync, header, EDC and ECC the image does
// not store; audio tracks the PCM of their WAV files, an MP3 in a WAV
// decoded; the gap before a track in the track's own form.
#include "track_sectors.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "byte_io.h"
#include "disc_image.h"
#include "edc_ecc.h"
#include "job.h"
#include "layout_sectors.h"
#include "mp3_decoding.h"
#include "sector_synthesis.h"
#include "track_probes.h"

namespace {

constexpr int kSector = kCdSectorBytes;
constexpr size_t kGroup = 16;  // sectors handed to the sink at once

// The `gap` sectors before track t: silence before an audio track (mode
// 0), empty sectors of its mode before a data track.
bool PutGap(SectorSink* sink, const TrackRecord& t, int gap, int mode) {
  std::vector<uint8_t> sectors(kGroup * kSector, 0);
  for (int g = 0; g < gap;) {
    size_t n = std::min<size_t>(kGroup, size_t(gap - g));
    for (size_t i = 0; mode != 0 && i < n; i++)
      GapSector(sectors.data() + i * kSector, uint32_t(int64_t(t.start) - gap + g + int64_t(i)), mode);
    if (!sink->Put(sectors.data(), n)) return false;
    g += int(n);
  }
  return true;
}

}  // namespace

void Mode1Sector(uint8_t* sector, const uint8_t* data, uint32_t block) {
  BuildSectorHead(sector, block, 1);
  memcpy(sector + kSectorHeadBytes, data, 2048);
  FillMode1Tail(sector);
}

void GapSector(uint8_t* sector, uint32_t block, int mode) {
  static const uint8_t zeros[2048] = {};
  memset(sector, 0, kSector);
  if (mode == 1)
    Mode1Sector(sector, zeros, block);
  else
    BuildSectorHead(sector, block, 2);
}

int DataTrackMode(const TrackRecord& t, int runSectorMode, const uint8_t* firstBlock) {
  if (t.type != kTrackRaw) return 1;
  if (runSectorMode == 1 || runSectorMode == 2) return runSectorMode;
  return firstBlock && firstBlock[15] == 1 ? 1 : 2;
}

CdAudioKind AudioKindOf(bool probed, const WavInfo& wav) {
  if (probed && wav.channels == 2 && wav.sampleRate == 44100 && wav.bitsPerSample == 16 &&
      wav.blockAlign == 4)
    return CdAudioKind::Pcm;
  if (probed && wav.bitsPerSample == 0 && wav.blockAlign == 1)
    return CdAudioKind::Mp3;  // an MP3 held in a WAV container
  return CdAudioKind::Unusable;
}

// A read that stops at the end of the file is a short image; one that
// stops before it met data it cannot decode.
TrackSectors IncompleteTrack(const DiscImage* image) {
  const StreamRecord* s = image->currentStream;
  struct stat st;
  bool atEnd =
      feof(image->file) || (fstat(fileno(image->file), &st) == 0 && image->position >= int64_t(st.st_size));
  if (atEnd) return {TrackEnd::Short, int64_t(s->track->length) - s->blocksDone};
  return {TrackEnd::Damaged, s->blocksDone};
}

int64_t GapBefore(const DiscImage* image, int i) {
  return i > 0 ? std::max(image->tracks[i - 1].postGap, 0) : 0;
}

int64_t CueBinSectors(const DiscImage* image) {
  int64_t total = 0;
  for (int i = 0; i < image->trackCount; i++)
    total += std::max(image->tracks[i].length, 0) + GapBefore(image, i);
  return total;
}

TrackSectors EmitDataTrackSectors(Job& job, DiscImage* image, int gap, SectorSink* sink) {
  StreamRecord* s = image->currentStream;
  const TrackRecord& t = *s->track;
  BlockRun run{};
  run.blockSize = t.blockSize;
  int count = ReadFirstRun(image, &run);
  if (count == 0) return IncompleteTrack(image);
  TrackSectors result;
  result.mode = DataTrackMode(t, run.sectorMode, run.count > 0 ? run.buffer.data() : nullptr);

  if (!PutGap(sink, t, gap, result.mode)) return {TrackEnd::SinkFailed};
  job.Progress().Add(int64_t(gap) * kSector);
  std::vector<uint8_t> sectors(kGroup * kSector);
  int64_t block = t.start;
  while (count > 0) {
    const uint8_t* out = run.buffer.data();
    if (run.blockSize == 2048) {
      if (sectors.size() < size_t(count) * kSector) sectors.resize(size_t(count) * kSector);
      for (int i = 0; i < count; i++)
        Mode1Sector(sectors.data() + size_t(i) * kSector, run.buffer.data() + size_t(i) * 2048,
                    uint32_t(block + i));
      out = sectors.data();
    }
    if (!sink->Put(out, size_t(count))) return {TrackEnd::SinkFailed};
    block += count;
    job.Progress().Add(int64_t(count) * kSector);
    job.Progress().ShowBlocks(s->blocksDone, t.length);
    if (job.Stopped()) return {TrackEnd::Stopped};
    if (s->blocksDone >= t.length) break;
    count = ReadNextRun(image, &run);
  }
  if (s->blocksDone < t.length) return IncompleteTrack(image);
  if (s->index + 1 < image->streamCount && !NextStream(image)) result.end = TrackEnd::SeekFailed;
  return result;
}

namespace {

// The audio of a track into the sink in whole sectors, groups at a time: a
// part sector waits for the next piece. The job's progress advances and its
// stop is polled after each group.
class AudioFeed {
 public:
  AudioFeed(Job& job, const TrackRecord& t, SectorSink* sink) : job_(job), t_(t), sink_(sink) {}
  // Takes `size` bytes; false when the sink refused or a stop was confirmed.
  bool Take(const uint8_t* data, size_t size) {
    while (size > 0) {
      size_t piece = std::min(size, pending_.size() - held_);
      memcpy(pending_.data() + held_, data, piece);
      held_ += piece;
      done_ += int64_t(piece);
      data += piece;
      size -= piece;
      if (held_ == pending_.size() && !Flush(kGroup)) return false;
    }
    return true;
  }
  // Silence to `bytes` in all, then the last whole sectors.
  void PadTo(int64_t bytes) {
    while (done_ < bytes) {
      size_t piece = size_t(std::min<int64_t>(int64_t(pending_.size() - held_), bytes - done_));
      memset(pending_.data() + held_, 0, piece);
      held_ += piece;
      done_ += int64_t(piece);
      if (held_ == pending_.size() && !Flush(kGroup)) return;
    }
    if (held_ > 0) Flush(held_ / kSector);  // the track ends on a whole sector
  }
  int64_t done() const { return done_; }  // bytes taken
  TrackEnd end = TrackEnd::Done;

 private:
  bool Flush(size_t sectors) {
    if (!sink_->Put(pending_.data(), sectors)) return end = TrackEnd::SinkFailed, false;
    size_t used = sectors * kSector;
    memmove(pending_.data(), pending_.data() + used, held_ - used);
    held_ -= used;
    job_.Progress().Add(int64_t(sectors) * kSector);
    job_.Progress().ShowBlocks(done_ / kSector, t_.length);
    if (job_.Stopped()) return end = TrackEnd::Stopped, false;
    return true;
  }

  Job& job_;
  const TrackRecord& t_;
  SectorSink* sink_;
  std::vector<uint8_t> pending_ = std::vector<uint8_t>(kGroup * kSector, 0);
  size_t held_ = 0;
  int64_t done_ = 0;
};

// The CD sectors one MP3 frame lasts once converted to 44.1 kHz: 1152
// samples from 32 kHz on (MPEG-1), 576 below.
int Mp3FrameSectors(uint32_t sampleRate) {
  if (sampleRate == 0) return 0;
  const int64_t samples = sampleRate >= 32000 ? 1152 : 576;
  const int64_t cdSamples = (samples * 44100 + sampleRate - 1) / sampleRate;
  return int((cdSamples + 587) / 588);
}

// The PCM samples of the WAV file, up to `bytes`.
void FeedPcm(const WavInfo& wav, int64_t bytes, AudioFeed* feed) {
  std::vector<uint8_t> piece(kGroup * kSector);
  for (int64_t left = wav.dataSize; feed->done() < bytes && left > 0;) {
    size_t want = size_t(std::min<int64_t>({int64_t(piece.size()), bytes - feed->done(), left}));
    size_t got = fread(piece.data(), 1, want, wav.file);
    if (got == 0 || !feed->Take(piece.data(), got)) break;
    left -= int64_t(got);
  }
}

}  // namespace

TrackSectors EmitAudioTrackSectors(Job& job, const TrackRecord& t, int gap, SectorSink* sink) {
  WavInfo wav{};
  const CdAudioKind kind = AudioKindOf(ProbeWavFile(t.sourcePath.c_str(), &wav), wav);
  const bool pcm = kind == CdAudioKind::Pcm, mp3 = kind == CdAudioKind::Mp3;
  if (!pcm && !mp3) {
    CloseWavProbe(&wav);
    return {FileExists(t.sourcePath.c_str()) ? TrackEnd::AudioBad : TrackEnd::AudioMissing};
  }
  // The track's length in sectors: the samples cut there, or padded with
  // silence.
  const int64_t bytes = int64_t(t.length) * kSector;
  AudioFeed feed(job, t, sink);
  if (!PutGap(sink, t, gap, 0)) feed.end = TrackEnd::SinkFailed;
  job.Progress().Add(int64_t(gap) * kSector);
  auto take = [&](const uint8_t* data, size_t size) { return feed.Take(data, size); };
  if (feed.end == TrackEnd::Done && pcm)
    FeedPcm(wav, bytes, &feed);
  else if (feed.end == TrackEnd::Done && DecodeMp3ToCdAudio(wav.file, wav.dataSize, bytes, take) < 0 &&
           feed.end == TrackEnd::Done)
    feed.end = TrackEnd::AudioBad;
  CloseWavProbe(&wav);
  TrackSectors result;
  result.end = feed.end;
  if (result.end != TrackEnd::Done) return result;
  // Decoded MP3 ends where its last frame ends; the packer counts that part
  // sector as a whole one.
  result.audioSectors = mp3 ? (feed.done() + kSector - 1) / kSector : feed.done() / kSector;
  if (mp3) result.mp3FrameSectors = Mp3FrameSectors(wav.sampleRate);
  feed.PadTo(bytes);
  result.end = feed.end;
  return result;
}

TrackSectors EmitLayoutTrackSectors(Job& job, LayoutSectors* disc, const TrackRecord& t, int gap,
                                    SectorSink* sink) {
  TrackSectors result;
  result.mode = disc->Mode(t.number);
  if (!PutGap(sink, t, gap, result.mode)) return {TrackEnd::SinkFailed};
  job.Progress().Add(int64_t(gap) * kSector);
  constexpr int64_t kRead = 64;  // sectors read at once
  std::vector<uint8_t> sectors(size_t(kRead) * kSector);
  for (int64_t done = 0; done < t.length;) {
    const int64_t n = std::min<int64_t>(kRead, t.length - done);
    int64_t failed = 0;
    LayoutSectors::Fault why;
    const bool read = disc->Read(t.number, done, n, sectors.data(), &failed, &why);
    const int64_t whole = read ? n : failed - done;
    if (whole > 0 && !sink->Put(sectors.data(), size_t(whole))) return {TrackEnd::SinkFailed};
    if (!read)
      return {why == LayoutSectors::Fault::Short ? TrackEnd::SourceShort : TrackEnd::SourceUnreadable,
              int64_t(t.start) + failed, result.mode};
    done += n;
    job.Progress().Add(n * kSector);
    job.Progress().ShowBlocks(done, t.length);
    if (job.Stopped()) return {TrackEnd::Stopped};
  }
  result.audioSectors = result.mode == 0 ? t.length : 0;
  return result;
}

bool TellTrackSectors(Job& job, const DiscImage* image, const TrackRecord& t, const TrackSectors& sectors,
                      const std::string& outPath) {
  const int n = t.number + 1;
  switch (sectors.end) {
    case TrackEnd::Done:
      return true;
    case TrackEnd::Short:
      job.Tell(MessageId::TrackShort, image->path, n, sectors.block);
      break;
    case TrackEnd::Damaged:
      job.Tell(MessageId::TrackDataBad, image->path, n, sectors.block);
      break;
    case TrackEnd::AudioBad:
      job.Tell(MessageId::AudioNotPcm, image->path, n, t.sourcePath);
      break;
    case TrackEnd::AudioMissing:
      job.Tell(MessageId::AudioMissing, image->path, n, t.sourcePath);
      break;
    case TrackEnd::SinkFailed:
      job.Tell(MessageId::WriteFailed, outPath);
      break;
    case TrackEnd::Stopped:
      break;
    case TrackEnd::SeekFailed:
      job.Tell(MessageId::TrackSeekFailed, image->path, n + 1);
      break;
    case TrackEnd::SourceShort:
      job.Tell(MessageId::SourceSectorsMissing, image->path, n, t.sourcePath, sectors.block);
      break;
    case TrackEnd::SourceUnreadable:
      job.Tell(MessageId::SourceSectorsUnreadable, image->path, n, sectors.block, t.sourcePath);
      break;
  }
  return false;
}
