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
#include "message_catalogue.h"
#include "mode1_maker.h"
#include "mp3_decoding.h"
#include "sector_synthesis.h"
#include "track_probes.h"

namespace {

constexpr int kSector = kCdSectorBytes;
constexpr size_t kGroup = 16;  // sectors handed to the sink at once
constexpr size_t kBatch = kSectorBatch;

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

uint8_t* SectorSink::Room(size_t* count) {
  if (room_.size() < *count * kSector) room_.resize(*count * kSector);
  return room_.data();
}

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
  bool atEnd = image->chunkFault == ChunkFault::CutShort ||
               (image->chunkFault == ChunkFault::None &&
                (feof(image->file) ||
                 (fstat(fileno(image->file), &st) == 0 && image->position >= int64_t(st.st_size))));
  if (atEnd) return {TrackEnd::Short, int64_t(s->track->length) - s->blocksDone};
  TrackSectors damaged{TrackEnd::Damaged, s->blocksDone};
  damaged.reason = image->chunkFault;
  return damaged;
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

namespace {

// The 2048-byte blocks of the current stream turned into mode-1 sectors a
// batch at a time, the batch made on every core where the sink takes it:
// a batch gathers its blocks from the runs the reader hands out (the last
// one perhaps in part: the rest opens the next batch), which stay where the
// reader put them until their sectors are made.
class BlockSectors {
 public:
  BlockSectors(DiscImage* image, BlockRun first) : image_(image), runs_(kBatch / vzi::kBlocksPerChunk + 2) {
    runs_[0] = std::move(first);
  }
  // The next batch into the sink: false when the sink refused it.
  bool PutBatch(SectorSink* sink, int64_t block) {
    size_t room = kBatch;
    uint8_t* out = sink->Room(&room);
    Gather(room);
    if (blocks_.empty()) return true;
    maker_.Make(out, blocks_.data(), blocks_.size(), uint32_t(block));
    return sink->Put(out, blocks_.size());
  }
  size_t made() const { return blocks_.size(); }  // sectors of the last batch
  bool ended() const { return ended_; }           // the track's last block is made, or the reader stopped

 private:
  // Up to `room` blocks, from at most as many runs as the ring holds: a run
  // is read into the ring only over one no block of this batch lies in.
  void Gather(size_t room) {
    blocks_.clear();
    for (size_t held = 1; blocks_.size() < room && !ended_;) {
      const BlockRun& run = runs_[head_];
      if (used_ == run.count) {
        if (held == runs_.size()) break;
        head_ = (head_ + 1) % runs_.size();
        held++;
        used_ = 0;
        runs_[head_].blockSize = 2048;
        ended_ = ReadNextRun(image_, &runs_[head_]) == 0;  // the image is short or damaged here
        continue;
      }
      const int take = int(std::min<size_t>(room - blocks_.size(), size_t(run.count - used_)));
      for (int i = 0; i < take; i++) blocks_.push_back(run.buffer.data() + size_t(used_ + i) * 2048);
      used_ += take;
      const StreamRecord* s = image_->currentStream;
      ended_ = used_ == run.count && s->blocksDone >= s->track->length;
    }
  }

  DiscImage* image_;
  std::vector<BlockRun> runs_;  // a ring: runs_[head_] is the one blocks are taken from
  size_t head_ = 0;
  int used_ = 0;  // blocks of runs_[head_] already in a batch
  bool ended_ = false;
  std::vector<const uint8_t*> blocks_;  // the batch's blocks, in order
  Mode1Maker maker_;
};

}  // namespace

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
  int64_t done = 0;  // sectors put
  auto advance = [&](size_t n) {
    done += int64_t(n);
    job.Progress().Add(int64_t(n) * kSector);
    job.Progress().ShowBlocks(done, t.length);
    return !job.Stopped();
  };
  if (run.blockSize == 2048) {
    BlockSectors batches(image, std::move(run));
    do {
      if (!batches.PutBatch(sink, int64_t(t.start) + done)) return {TrackEnd::SinkFailed};
      if (!advance(batches.made())) return {TrackEnd::Stopped};
    } while (!batches.ended());
  } else {
    while (count > 0) {
      if (!sink->Put(run.buffer.data(), size_t(count))) return {TrackEnd::SinkFailed};
      if (!advance(size_t(count))) return {TrackEnd::Stopped};
      if (s->blocksDone >= t.length) break;
      count = ReadNextRun(image, &run);
    }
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
  // The gap's end that the disc keeps (sound before an audio track's INDEX
  // 01) comes from its files; the rest is made anew (silence has no address).
  const int64_t stored = std::min<int64_t>(disc->StoredGap(t.number), gap);
  if (!PutGap(sink, t, int(gap - stored), result.mode)) return {TrackEnd::SinkFailed};
  job.Progress().Add((gap - stored) * kSector);
  for (int64_t done = -stored; done < t.length;) {
    size_t room = size_t(std::min<int64_t>(kBatch, t.length - done));
    uint8_t* sectors = sink->Room(&room);
    const int64_t n = int64_t(room);
    int64_t failed = 0;
    LayoutSectors::Fault why;
    const bool read = disc->Read(t.number, done, n, sectors, &failed, &why);
    const int64_t whole = read ? n : failed - done;
    if (whole > 0 && !sink->Put(sectors, size_t(whole))) return {TrackEnd::SinkFailed};
    if (!read)
      return {why == LayoutSectors::Fault::Short ? TrackEnd::SourceShort : TrackEnd::SourceUnreadable,
              int64_t(t.start) + failed, result.mode};
    done += n;
    job.Progress().Add(n * kSector);
    job.Progress().ShowBlocks(std::max<int64_t>(done, 0), t.length);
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
      job.Tell(MessageId::TrackDataBad, image->path, n, sectors.block,
               ChunkFaultText(sectors.reason, job.IsJapanese != 0));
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
