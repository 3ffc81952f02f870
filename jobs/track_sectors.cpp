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
#include "mp3_decoding.h"
#include "sector_synthesis.h"
#include "track_probes.h"

namespace {

constexpr int kSector = kCdSectorBytes;
constexpr size_t kGroup = 16;  // sectors handed to the sink at once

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
  if (probed && wav.channels == 2 && wav.sampleRate == 44100 && wav.bitsPerSample == 16 && wav.blockAlign == 4)
    return CdAudioKind::Pcm;
  if (probed && wav.bitsPerSample == 0 && wav.blockAlign == 1) return CdAudioKind::Mp3;  // an MP3 held in a WAV container
  return CdAudioKind::Unusable;
}

// A read that stops at the end of the file is a short image; one that
// stops before it met data it cannot decode.
TrackSectors IncompleteTrack(const DiscImage* image) {
  const StreamRecord* s = image->currentStream;
  struct stat st;
  bool atEnd = feof(image->file) || (fstat(fileno(image->file), &st) == 0 && image->position >= int64_t(st.st_size));
  if (atEnd) return {TrackEnd::Short, int64_t(s->track->length) - s->blocksDone};
  return {TrackEnd::Damaged, s->blocksDone};
}

int64_t GapBefore(const DiscImage* image, int i) {
  return i > 0 ? std::max(image->tracks[i - 1].postGap, 0) : 0;
}

int64_t CueBinSectors(const DiscImage* image) {
  int64_t total = 0;
  for (int i = 0; i < image->trackCount; i++) total += std::max(image->tracks[i].length, 0) + GapBefore(image, i);
  return total;
}

TrackSectors Job::EmitDataTrackSectors(DiscImage* image, int gap, SectorSink* sink) {
  StreamRecord* s = image->currentStream;
  const TrackRecord& t = *s->track;
  BlockRun run{};
  run.blockSize = t.blockSize;
  int count = ReadFirstRun(image, &run);
  if (count == 0) return IncompleteTrack(image);
  TrackSectors result;
  result.mode = DataTrackMode(t, run.sectorMode, run.count > 0 ? run.buffer.data() : nullptr);

  std::vector<uint8_t> sectors(kGroup * kSector);
  for (int g = 0; g < gap;) {
    size_t n = std::min<size_t>(kGroup, size_t(gap - g));
    for (size_t i = 0; i < n; i++)
      GapSector(sectors.data() + i * kSector, uint32_t(int64_t(t.start) - gap + g + int64_t(i)), result.mode);
    if (!sink->Put(sectors.data(), n)) return {TrackEnd::SinkFailed};
    g += int(n);
  }
  if (Options & kOptionVerbose) AdvanceProgress(gap);
  int64_t block = t.start;
  while (count > 0) {
    const uint8_t* out = run.buffer.data();
    if (run.blockSize == 2048) {
      if (sectors.size() < size_t(count) * kSector) sectors.resize(size_t(count) * kSector);
      for (int i = 0; i < count; i++)
        Mode1Sector(sectors.data() + size_t(i) * kSector, run.buffer.data() + size_t(i) * 2048, uint32_t(block + i));
      out = sectors.data();
    }
    if (!sink->Put(out, size_t(count))) return {TrackEnd::SinkFailed};
    block += count;
    if (Options & kOptionVerbose) {
      AdvanceProgress(count);
      ShowBlockCounter(s->blocksDone, t.length);
    }
    if (PumpAndPoll()) return {TrackEnd::Stopped};
    if (s->blocksDone >= t.length) break;
    count = ReadNextRun(image, &run);
  }
  if (s->blocksDone < t.length) return IncompleteTrack(image);
  if (s->index + 1 < image->streamCount && !NextStream(image)) result.end = TrackEnd::SeekFailed;
  return result;
}

TrackSectors Job::EmitAudioTrackSectors(const TrackRecord& t, int gap, SectorSink* sink) {
  WavInfo wav{};
  const CdAudioKind kind = AudioKindOf(ProbeWavFile(t.sourcePath.c_str(), &wav), wav);
  const bool pcm = kind == CdAudioKind::Pcm, mp3 = kind == CdAudioKind::Mp3;
  if (!pcm && !mp3) {
    CloseWavProbe(&wav);
    return {FileExists(t.sourcePath.c_str()) ? TrackEnd::AudioBad : TrackEnd::AudioMissing};
  }
  // The track's length in sectors: the samples cut there, or padded with
  // silence. Pieces reach the sink in whole sectors; a part sector waits.
  const int64_t bytes = int64_t(t.length) * kSector;
  std::vector<uint8_t> pending(kGroup * kSector, 0);
  size_t held = 0;
  int64_t done = 0;
  TrackSectors result;
  auto flush = [&](size_t sectors) {
    if (!sink->Put(pending.data(), sectors)) return result.end = TrackEnd::SinkFailed, false;
    size_t used = sectors * kSector;
    memmove(pending.data(), pending.data() + used, held - used);
    held -= used;
    if (Options & kOptionVerbose) {
      AdvanceProgress(int64_t(sectors));
      ShowBlockCounter(done / kSector, t.length);
    }
    if (PumpAndPoll()) return result.end = TrackEnd::Stopped, false;
    return true;
  };
  auto take = [&](const uint8_t* data, size_t size) {
    while (size > 0) {
      size_t piece = std::min(size, pending.size() - held);
      memcpy(pending.data() + held, data, piece);
      held += piece;
      done += int64_t(piece);
      data += piece;
      size -= piece;
      if (held == pending.size() && !flush(kGroup)) return false;
    }
    return true;
  };
  std::vector<uint8_t> silence(kGroup * kSector, 0);
  for (int g = gap; g > 0 && result.end == TrackEnd::Done;) {
    int n = std::min<int>(g, int(kGroup));
    if (!sink->Put(silence.data(), size_t(n))) result.end = TrackEnd::SinkFailed;
    g -= n;
  }
  if (Options & kOptionVerbose) AdvanceProgress(gap);
  if (result.end == TrackEnd::Done && pcm) {
    std::vector<uint8_t> piece(kGroup * kSector);
    for (int64_t left = wav.dataSize; done < bytes && left > 0;) {
      size_t want = size_t(std::min<int64_t>({int64_t(piece.size()), bytes - done, left}));
      size_t got = fread(piece.data(), 1, want, wav.file);
      if (got == 0 || !take(piece.data(), got)) break;
      left -= int64_t(got);
    }
  } else if (result.end == TrackEnd::Done && DecodeMp3ToCdAudio(wav.file, wav.dataSize, bytes, take) < 0 &&
             result.end == TrackEnd::Done) {
    result.end = TrackEnd::AudioBad;
  }
  CloseWavProbe(&wav);
  if (result.end != TrackEnd::Done) return result;
  result.audioSectors = done / kSector;
  while (done < bytes) {  // silence to the track's end
    size_t piece = size_t(std::min<int64_t>(int64_t(pending.size() - held), bytes - done));
    memset(pending.data() + held, 0, piece);
    held += piece;
    done += int64_t(piece);
    if (held == pending.size() && !flush(kGroup)) return result;
  }
  if (held > 0) flush(held / kSector);  // the track ends on a whole sector
  return result;
}
