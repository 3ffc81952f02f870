// The producer of a track's CUE/BIN sectors (see track_sectors.h).
#include "track_sectors.h"

#include <algorithm>

#include "disc_image.h"

namespace {

constexpr int kSector = kCdSectorBytes;

// How a track ended from why its source refused a sector.
TrackSectors FaultEnd(const TrackRecord& t, const ReadFault& fault, int mode) {
  using W = ReadFault::Why;
  switch (fault.why) {
    case W::Short:
      // A count of missing blocks, not a position: a track of 1000 blocks that stops at block 900
      // gives 100.
      return {TrackEnd::Short, int64_t(t.length) - fault.block, mode};
    case W::Unreachable:
      return {TrackEnd::SeekFailed, 0, mode};
    case W::AudioMissing:
      return {TrackEnd::AudioMissing, 0, mode};
    case W::AudioBad:
      return {TrackEnd::AudioBad, 0, mode};
    case W::AudioCut:
      return {TrackEnd::AudioCut, fault.block, mode};
    case W::SourceShort:
      // Turned from a block of the track into an LBA of the disc: start 5000 and block 20 give
      // 5020.
      return {TrackEnd::SourceShort, int64_t(t.start) + fault.block, mode};
    case W::SourceUnreadable:
      return {TrackEnd::SourceUnreadable, int64_t(t.start) + fault.block, mode};
    case W::None:
    case W::Damaged:
    case W::Changed:
      break;
  }
  TrackSectors damaged{TrackEnd::Damaged, fault.block, mode};
  damaged.reason = fault.reason;
  return damaged;
}

}  // namespace

uint8_t* SectorSink::Room(size_t* count) {
  // Grows but does not shrink, so later batches reuse the memory. The count stays as asked, since
  // this room can hold any request.
  if (room_.size() < *count * kSector) room_.resize(*count * kSector);
  return room_.data();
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

void GapSectors(uint8_t* out, const TrackRecord& t, int64_t gap, int64_t first, int64_t count, int mode) {
  // The gap ends right before the track's start: with start 10000 and gap 150, the first sector
  // gets LBA 9850 and the last 9999.
  for (int64_t i = 0; i < count; i++)
    GapSector(out + i * kSector, uint32_t(int64_t(t.start) - gap + first + i), mode);
}

TrackSectors ProduceTrackSectors(DiscSource& disc, int track, SectorSink* sink, TrackProgress* progress) {
  const DiscImage& table = disc.Table();
  const TrackRecord& t = table.tracks[track];
  const int64_t gap = GapBefore(&table, track);
  const int64_t length = std::max(t.length, 0);
  TrackSectors result;
  result.mode = disc.Mode(track);
  // A track that cannot be had at all ends before its gap is made.
  ReadFault fault;
  if (!disc.Read(track, 0, 0, nullptr, &fault)) return FaultEnd(t, fault, result.mode);
  // The gap's end that the disc keeps (sound before an audio track's INDEX
  // 01) comes from the source; the rest is made anew.
  const int64_t stored = std::min(disc.StoredGap(track), gap), made = gap - stored;
  for (int64_t done = 0; done < made;) {
    size_t room = size_t(std::min<int64_t>(kSectorBatch, made - done));
    // The sink may lower the count, so the loop advances by what Room returned rather than by the
    // batch size.
    uint8_t* sectors = sink->Room(&room);
    GapSectors(sectors, t, gap, done, int64_t(room), result.mode);
    if (!sink->Put(sectors, room)) return {TrackEnd::SinkFailed};
    done += int64_t(room);
  }
  progress->Advance(made, -1, length);
  // Blocks below 0 are the stored end of the gap: with 30 stored, reading starts at block -30 and
  // runs on into the track without a break.
  for (int64_t done = -stored; done < length;) {
    size_t room = size_t(std::min<int64_t>(kSectorBatch, length - done));
    uint8_t* sectors = sink->Room(&room);
    const int64_t n = int64_t(room);
    const bool read = disc.Read(track, done, n, sectors, &fault);
    // Sectors before the fault are still handed on: a batch from block 100 that fails at block 107
    // puts 7 sectors, and only then does the track end.
    const int64_t whole = read ? n : fault.block - done;
    if (whole > 0 && !sink->Put(sectors, size_t(whole))) return {TrackEnd::SinkFailed};
    if (!read) return FaultEnd(t, fault, result.mode);
    done += n;
    // A batch that ends within the gap, or just at its end, reports -1; one that crosses into the
    // track reports the blocks done there.
    progress->Advance(n, done > 0 ? done : -1, length);
    if (progress->Stopped()) return {TrackEnd::Stopped};
  }
  if (result.mode == 0) {
    const TrackSound sound = disc.Sound(track);
    result.audioSectors = sound.sectors;
    result.mp3FrameSectors = sound.mp3FrameSectors;
  }
  return result;
}
