// CHD writing (see export_chd.h): the track sectors of -c handed to the CHD
// writer, which compresses them on every core while the next are read.
#include "export_chd.h"

#include <nettle/sha1.h>

#include <cerrno>

#include "chd_read_back.h"
#include "chd_writer.h"
#include "byte_io.h"
#include "disc_image.h"
#include "disc_steps.h"
#include "output_file.h"
#include "path_utils.h"
#include "source_removal.h"

namespace {

// A track's sectors into the writer; audio or not is all it needs to know
// before the track ends.
// With `sha1`, the sectors are hashed on the way (as a BIN holds them), for
// the read-back of --remove-source.
class ChdSink : public SectorSink {
 public:
  ChdSink(chd::Writer* writer, chd::TrackType type, sha1_ctx* sha1)
      : writer_(writer), type_(type), sha1_(sha1) {}
  bool Put(const uint8_t* sectors, size_t count) override {
    if (sha1_) sha1_update(sha1_, count * kCdSectorBytes, sectors);
    if (writer_->Put(sectors, count, type_)) return true;
    if (writer_->error() != 0) errno = writer_->error();  // the reason, from the writer's threads
    return false;
  }

 private:
  chd::Writer* writer_;
  chd::TrackType type_;
  sha1_ctx* sha1_;
};

std::string Hex(const uint8_t* d, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) s += {kDigits[d[i] >> 4], kDigits[d[i] & 15]};
  return s;
}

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
  sha1_ctx sha1;
  sha1_init(&sha1);
  const bool hashed = Options.removeSource;
  ChdSink sink(writer, t.type == kTrackAudio ? chd::TrackType::Audio : chd::TrackType::Mode1,
               hashed ? &sha1 : nullptr);
  TrackSectors sectors = WriteTrack(*this, *disc_, i, &sink);
  if (!TellTrackSectors(*this, &image, t, sectors, chdPath_)) return false;
  if (hashed) {
    uint8_t d[SHA1_DIGEST_SIZE];
    sha1_digest(&sha1, sizeof d, d);
    trackSha1s_.push_back(Hex(d, sizeof d));
  }
  if (writer->EndTrack(ChdType(sectors), int(GapBefore(&image, i)))) return true;
  ShowWriteFailed(chdPath_, writer->error());
  return false;
}

// The SHA-1 a CHD of the disc states: its sectors made as for the file,
// hashed and not kept. "" when the disc cannot be read to its end (told)
// or the user stopped.
std::string ExportChd::SourceSha1(const std::string& imagePath) {
  chd::Writer digest(-1);
  trackSha1s_.clear();
  Progress().Begin(CueBinSectors(&disc_->Table()) * kCdSectorBytes, false);
  for (int i = 0; i < disc_->Table().trackCount; i++)
    if (!TrackToChd(&digest, i)) return "";
  if (!digest.Finish()) return "";
  // An image's blocks are read in order: opened again for the file itself.
  disc_ = OpenDisc(*this, imagePath, VziSource::Access::InOrder);
  if (!disc_) return "";
  return digest.sha1();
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
  // A CHD that states the SHA-1 this disc gives is done already: a run over
  // a collection run again does only what is left.
  const std::string stated = replace && !Options.force ? chd::StatedSha1(chdPath_) : "";
  if (!stated.empty()) {
    const std::string source = SourceSha1(imagePath);
    if (source.empty()) return FileOutcome::Failed;
    if (source == stated) {
      Tell(MessageId::OutputComplete, chdPath_);
      if (Options.removeSource && !RemoveSource(imagePath)) return FileOutcome::Failed;
      return FileOutcome::Skipped;
    }
  }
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
  trackSha1s_.clear();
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
  if (Options.removeSource && !RemoveSource(imagePath)) return FileOutcome::Failed;
  return FileOutcome::Done;
}

// The CHD read back, each track's sectors against those the source gave
// (hashed as they went in); the source goes only when all are equal. False
// when the file does not hold what the source gave.
bool ExportChd::RemoveSource(const std::string& imagePath) {
  const std::vector<std::string> sources = SourceFilesOf(imagePath, disc_->Table());
  std::vector<std::string> readBack;
  std::string why;
  Progress().Begin(CueBinSectors(&disc_->Table()) * kCdSectorBytes, false);
  std::vector<FileCheck> checks;
  if (!ReadBackChdTracks(*this, chdPath_, &readBack, &why)) {
    checks.push_back({chdPath_, false, why});
  } else if (readBack.size() != trackSha1s_.size()) {
    checks.push_back(
        {chdPath_, false, CatalogueText(MessageId::WrittenUnreadable, IsJapanese != 0, chdPath_)});
  } else {
    for (size_t t = 0; t < readBack.size(); t++) {
      FileCheck c{chdPath_, readBack[t] == trackSha1s_[t], ""};
      if (!c.equal)
        c.why = CatalogueText(MessageId::WrittenDiffers, IsJapanese != 0,
                              chdPath_ + " track " + std::to_string(t + 1), readBack[t], trackSha1s_[t]);
      checks.push_back(c);
    }
  }
  if (RemoveSourceWhenEqual(*this, imagePath, sources, checks)) return true;
  return AllEqual(checks) || checks.empty();
}
