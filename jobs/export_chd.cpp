// CHD writing (see export_chd.h): the track sectors of -c handed to the CHD
// writer, which compresses them on every core while the next are read.
#include "export_chd.h"

#include <cerrno>

#include "chd_writer.h"
#include "byte_io.h"
#include "disc_image.h"
#include "disc_steps.h"
#include "output_file.h"
#include "path_utils.h"

namespace {

// A track's sectors into the writer; audio or not is all it needs to know
// before the track ends.
class ChdSink : public SectorSink {
 public:
  ChdSink(chd::Writer* writer, chd::TrackType type) : writer_(writer), type_(type) {}
  bool Put(const uint8_t* sectors, size_t count) override {
    if (writer_->Put(sectors, count, type_)) return true;
    if (writer_->error() != 0) errno = writer_->error();  // the reason, from the writer's threads
    return false;
  }

 private:
  chd::Writer* writer_;
  chd::TrackType type_;
};

chd::TrackType ChdType(const TrackSectors& sectors) {
  return sectors.mode == 0   ? chd::TrackType::Audio
         : sectors.mode == 1 ? chd::TrackType::Mode1
                             : chd::TrackType::Mode2;
}

}  // namespace

ExportChd::ExportChd(JobHost* host, const ConversionOptions& options) : Job(host, options) {}

ExportChd::~ExportChd() = default;

bool ExportChd::TrackToChd(chd::Writer* writer, int i) {
  const DiscImage& image = disc_->Table();
  const TrackRecord& t = image.tracks[i];
  if (t.type != kTrackData && t.type != kTrackRaw && t.type != kTrackAudio) {
    Tell(MessageId::UnknownTrack, image.path, i + 1);
    return false;
  }
  Progress().ShowTrack(i + 1, image.trackCount);
  ChdSink sink(writer, t.type == kTrackAudio ? chd::TrackType::Audio : chd::TrackType::Mode1);
  TrackSectors sectors = WriteTrack(*this, *disc_, i, &sink);
  if (!TellTrackSectors(*this, &image, t, sectors, chdPath_)) return false;
  if (writer->EndTrack(ChdType(sectors), int(GapBefore(&image, i)))) return true;
  ShowWriteFailed(chdPath_, writer->error());
  return false;
}

FileOutcome ExportChd::Run(const std::string& imagePath) {
  disc_ = OpenDisc(*this, imagePath, VziSource::Access::InOrder);
  if (!disc_) return FileOutcome::Failed;
  const DiscImage& image = disc_->Table();
  chdPath_ = Options.TrackOutputFolder(imagePath) + "/" + BaseName(imagePath.c_str()) + ".chd";
  std::vector<std::string> inputs{imagePath};
  for (int i = 0; i < image.trackCount; i++) inputs.push_back(image.tracks[i].sourcePath);
  if (!NotAnInput(chdPath_, inputs)) return FileOutcome::Failed;
  const bool replace = PathExists(chdPath_.c_str());
  if (replace && Tell(MessageId::Overwrite, chdPath_) != kIdOk) {
    Declined(MessageId::OverwriteDeclined, chdPath_);
    return FileOutcome::Skipped;
  }
  OutputFile out;
  if (!out.Create(chdPath_)) {
    Tell(MessageId::CannotCreate, chdPath_);
    return FileOutcome::Failed;
  }
  ShowLeftover(out);
  Progress().Begin(CueBinSectors(&image) * kCdSectorBytes);
  Progress().ShowFile(chdPath_);
  chd::Writer writer(fileno(out.file()), 0, Options.chdZstd ? chd::CodecSet::Zstd : chd::CodecSet::Classic);
  for (int i = 0; i < image.trackCount; i++)
    if (!TrackToChd(&writer, i)) return FileOutcome::Failed;  // the temporary file goes with `out`
  if (!writer.Finish()) {
    ShowWriteFailed(chdPath_, writer.error());
    return FileOutcome::Failed;
  }
  if (!out.Commit(replace)) {
    ShowCommitFailed(out);
    return FileOutcome::Failed;
  }
  Wrote(chdPath_);
  return FileOutcome::Done;
}
