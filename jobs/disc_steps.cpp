// The steps of the jobs that read a disc (see disc_steps.h).
#include "disc_steps.h"

#include "disc_formats.h"
#include "disc_image.h"
#include "job.h"
#include "layout_disc.h"
#include "layout_sectors.h"

namespace {

// The job's progress and stop, as the producer reports them.
class JobProgress : public TrackProgress {
 public:
  explicit JobProgress(Job& job) : job_(job) {}
  void Advance(int64_t sectors, int64_t done, int64_t length) override {
    // Counted in raw sector bytes, whatever the track's type: 10 sectors add 23520.
    job_.Progress().Add(sectors * kCdSectorBytes);
    // A negative `done` still adds to the total but leaves the block display as it was.
    if (done >= 0) job_.Progress().ShowBlocks(done, length);
  }
  bool Stopped() override { return job_.Stopped(); }

 private:
  Job& job_;
};

}  // namespace

std::unique_ptr<DiscSource> OpenDisc(Job& job, const std::string& path, VziSource::Access access) {
  // The suffix alone decides: a path that matches no row of kDiscFormats goes to the VZI reader,
  // whatever it is called.
  if (DiscFormatOf(path)) return OpenLayoutDisc(job, path);
  std::unique_ptr<DiscImage> image = NewDiscImage();
  if (!OpenImage(path.c_str(), image.get())) {
    job.Tell(MessageId::CannotOpenImage, path);
    return nullptr;
  }
  // Nothing is told here, so the check has to report its own failure: callers take a null as
  // already told.
  if (!job.TrackTableSound(image.get(), path)) return nullptr;
  // The image is handed over to the source; don't use `image` after this line.
  std::unique_ptr<DiscSource> disc = VziSource::Open(std::move(image), access);
  if (!disc) job.Tell(MessageId::CannotOpenImage, path);
  return disc;
}

TrackSectors WriteTrack(Job& job, DiscSource& disc, int track, SectorSink* sink) {
  JobProgress progress(job);
  return ProduceTrackSectors(disc, track, sink, &progress);
}

bool TellTrackSectors(Job& job, const DiscImage* image, const TrackRecord& t, const TrackSectors& sectors,
                      const std::string& outPath) {
  // Messages count tracks from 1: number 0 is told as track 1.
  const int n = t.number + 1;
  // Every case but Done breaks out to the false at the end. There is no default, so a new TrackEnd
  // without a case would fail with no message.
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
    case TrackEnd::AudioCut:
      // The block counts from the track's start; adding t.start makes it a position on the disc,
      // so start 1000 and block 25 are told as 1025. The other cases tell the block within the
      // track.
      job.Tell(MessageId::AudioCutWhileRead, image->path, n, t.sourcePath, int64_t(t.start) + sectors.block);
      break;
    case TrackEnd::SinkFailed:
      // The fault lies with the output, so this names outPath and not the image.
      job.ShowWriteFailed(outPath);
      break;
    case TrackEnd::Stopped:
      break;
    case TrackEnd::SeekFailed:
      job.Tell(MessageId::TrackSeekFailed, image->path, n);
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
