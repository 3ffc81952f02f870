// CHD writing (see export_chd.h): the track sectors of -c handed to the CHD
// writer, which compresses them on every core while the next are read.
#include "export_chd.h"

#include "chd_writer.h"
#include "byte_io.h"
#include "disc_image.h"
#include "layout_disc.h"
#include "layout_sectors.h"
#include "output_file.h"
#include "path_utils.h"
#include "track_sectors.h"

namespace {

// A track's sectors into the writer; audio or not is all it needs to know
// before the track ends.
class ChdSink : public SectorSink {
 public:
  ChdSink(chd::Writer* writer, chd::TrackType type) : writer_(writer), type_(type) {}
  bool Put(const uint8_t* sectors, size_t count) override { return writer_->Put(sectors, count, type_); }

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

bool ExportChd::WriteTrack(chd::Writer* writer, int i) {
  const TrackRecord& t = image_->tracks[i];
  const int gap = int(GapBefore(image_.get(), i));
  if (t.type != kTrackData && t.type != kTrackRaw && t.type != kTrackAudio) {
    Tell(MessageId::UnknownTrack, image_->path, i + 1);
    return false;
  }
  Progress().ShowTrack(i + 1, image_->trackCount);
  const bool audio = t.type == kTrackAudio;
  ChdSink sink(writer, audio ? chd::TrackType::Audio : chd::TrackType::Mode1);
  TrackSectors sectors = disc_   ? EmitLayoutTrackSectors(*this, disc_.get(), t, gap, &sink)
                         : audio ? EmitAudioTrackSectors(*this, t, gap, &sink)
                                 : EmitDataTrackSectors(*this, image_.get(), gap, &sink);
  if (!TellTrackSectors(*this, image_.get(), t, sectors, chdPath_)) return false;
  if (writer->EndTrack(ChdType(sectors), gap)) return true;
  Tell(MessageId::WriteFailed, chdPath_);
  return false;
}

FileOutcome ExportChd::Run(const std::string& imagePath) {
  image_ = NewDiscImage();
  if (!OpenDisc(*this, imagePath, image_.get(), &disc_)) return FileOutcome::Failed;
  chdPath_ = Options.TrackOutputFolder(imagePath) + "/" + BaseName(imagePath.c_str()) + ".chd";
  std::vector<std::string> inputs{imagePath};
  for (int i = 0; i < image_->trackCount; i++) inputs.push_back(image_->tracks[i].sourcePath);
  if (!NotAnInput(chdPath_, inputs)) return FileOutcome::Failed;
  const bool replace = PathExists(chdPath_.c_str());
  if (replace && Tell(MessageId::Overwrite, chdPath_) != kIdOk) return FileOutcome::Failed;
  OutputFile out;
  if (!out.Create(chdPath_)) {
    Tell(MessageId::CannotCreate, chdPath_);
    return FileOutcome::Failed;
  }
  Progress().Begin(CueBinSectors(image_.get()) * kCdSectorBytes);
  Progress().ShowFile(chdPath_);
  chd::Writer writer(fileno(out.file()), 0, Options.chdZstd ? chd::CodecSet::Zstd : chd::CodecSet::Classic);
  for (int i = 0; i < image_->trackCount; i++)
    if (!WriteTrack(&writer, i)) return FileOutcome::Failed;  // the temporary file goes with `out`
  CloseImage(image_.get());
  if (!writer.Finish() || !out.Commit(replace)) {
    Tell(MessageId::WriteFailed, chdPath_);
    return FileOutcome::Failed;
  }
  Wrote(chdPath_);
  return FileOutcome::Done;
}
