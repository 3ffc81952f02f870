// Verification of a VZI image (see verify_image.h).
#include "verify_image.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "byte_io.h"
#include "dat_catalogue.h"
#include "disc_image.h"
#include "display_width.h"
#include "edc_ecc.h"
#include "json_text.h"
#include "track_digest.h"
#include "track_list.h"
#include "disc_steps.h"
#include "track_table_check.h"

// The table's column heads, padded by display width so that a head of
// full-width characters stands over its column too.
std::string VerifyTableHead(bool japanese) {
  return PadToWidth(CatalogueText(MessageId::VerifyHeadTrack, japanese), 9) +
         PadToWidth(CatalogueText(MessageId::VerifyHeadMode, japanese), 13) +
         PadToWidth(CatalogueText(MessageId::VerifyHeadSectors, japanese), 8, true) + "  " +
         PadToWidth("CRC32", 10) + PadToWidth("MD5", 34) + "SHA-1";
}

// Hashes a track's sectors and checks the raw ones it reads from the image
// (a first track's 16 system-area sectors are made, not read).
class VerifySink : public SectorSink {
 public:
  VerifySink(const TrackRecord& t, int gap, std::function<void(SectorFault, int64_t)> fault)
      : lba_(int64_t(t.start) - gap),
        checkFrom_(t.type == kTrackRaw ? int64_t(t.start) + (t.number == 0 ? 16 : 0) : INT64_MAX),
        fault_(std::move(fault)) {}
  bool Put(const uint8_t* sectors, size_t count) override {
    digest_.Update(sectors, count * kCdSectorBytes);
    for (size_t i = 0; i < count; i++, lba_++) {
      if (lba_ < checkFrom_) continue;
      SectorFault f = CheckRawSector(sectors + i * kCdSectorBytes);
      if (f != SectorFault::None) fault_(f, lba_);
    }
    return true;
  }
  FileDigest Finish() { return digest_.Finish(); }

 private:
  TrackDigest digest_;
  int64_t lba_;
  int64_t checkFrom_;
  std::function<void(SectorFault, int64_t)> fault_;
};

VerifyImage::VerifyImage(JobHost* host, const ConversionOptions& options, const DatCatalogue* dats)
    : Job(host, options), dats_(dats) {}

VerifyImage::~VerifyImage() = default;

// A report line in the user's language (none in JSON: the object says it).
template <typename... Args>
void VerifyImage::Say(MessageId id, const Args&... args) {
  if (!json_) Host()->AddReportLine(CatalogueText(id, IsJapanese != 0, args...));
}

// A note or fault of the JSON object: what, where (0 and -1: not known; null
// in the object) and the English line without the image's name.
JsonObject VerifyImage::Finding(const char* kind, int track, int64_t lba, const std::string& line) const {
  return CheckFinding(kind, track, lba, line, shown_);
}

// A fault line, the image's name first; in JSON a fault of the object.
template <typename... Args>
void VerifyImage::Fault(const char* kind, int track, int64_t lba, MessageId id, const Args&... args) {
  faults_++;
  if (json_)
    jsonFaults_.push_back(Finding(kind, track, lba, CatalogueText(id, false, shown_, args...)));
  else
    Say(id, shown_, args...);
}

// A note (not a fault): a line, or a note of the JSON object.
template <typename... Args>
void VerifyImage::Note(const char* kind, int track, MessageId id, const Args&... args) {
  if (json_)
    jsonNotes_.push_back(Finding(kind, track, -1, CatalogueText(id, false, shown_, args...)));
  else
    Say(id, shown_, args...);
}

// Faults of the track table, each a line; true when its tracks can be read.
bool VerifyImage::CheckTrackTable() {
  TrackTableCheck check = CheckTrackTableOf(image_, shown_, IsJapanese != 0 && !json_);
  for (const std::string& line : check.faults) {
    if (json_)
      jsonFaults_.push_back(Finding("track-table", 0, -1, line));
    else
      Host()->AddReportLine(line);
    faults_++;
  }
  return check.tracksReadable;
}

// The fault lines of how a track's sectors came out.
void VerifyImage::ReportTrackEnd(const TrackRecord& t, const TrackSectors& sectors) {
  const int n = t.number + 1;
  const long long lba = t.start + sectors.block;
  switch (sectors.end) {
    case TrackEnd::Done:
      break;
    case TrackEnd::Short:
      Fault("short", n, int64_t(t.start) + t.length - sectors.block, MessageId::VerifyShort, n,
            static_cast<long long>(int64_t(t.start) + t.length - sectors.block),
            static_cast<long long>(sectors.block));
      break;
    case TrackEnd::Damaged:
      Fault("damaged", n, lba, MessageId::VerifyDamaged, n, lba,
            ChunkFaultText(sectors.reason, IsJapanese != 0));
      break;
    case TrackEnd::AudioBad:
      Fault("audio-unreadable", n, -1, MessageId::VerifyAudioBad, n, t.sourcePath.c_str());
      break;
    case TrackEnd::AudioMissing:
      Fault("audio-missing", n, -1, MessageId::VerifyAudioMissing, n, t.sourcePath.c_str());
      break;
    case TrackEnd::SeekFailed:
      Fault("unreachable", n, -1, MessageId::VerifySeek, n);
      break;
    case TrackEnd::AudioCut:
      Fault("audio-cut", n, lba, MessageId::VerifyAudioCut, n, lba, t.sourcePath.c_str());
      break;
    case TrackEnd::Stopped:
      stopped_ = true;
      break;
    case TrackEnd::SinkFailed:
      break;  // the sink takes everything
    case TrackEnd::SourceShort:
    case TrackEnd::SourceUnreadable:
      break;  // only other tools' disc images end so; -v reads images
  }
  if (sectors.end != TrackEnd::Done || t.type != kTrackAudio || sectors.audioSectors >= t.length) return;
  // An MP3's length was estimated when older versions packed it: within
  // a frame of the decoded length is a note, not a fault.
  if (t.length - sectors.audioSectors <= sectors.mp3FrameSectors)
    Note("mp3-within-frame", n, MessageId::VerifyMp3WithinFrame, n, t.sourcePath.c_str(),
         static_cast<long long>(sectors.audioSectors), t.length);
  else
    Fault("audio-short", n, -1, MessageId::VerifyAudioShort, n, t.sourcePath.c_str(),
          static_cast<long long>(sectors.audioSectors), t.length);
}

void VerifyImage::VerifyTrack(int i) {
  const TrackRecord& t = image_->tracks[i];
  const int n = i + 1;
  Progress().ShowTrack(n, image_->trackCount);
  if (t.type != kTrackData && t.type != kTrackRaw && t.type != kTrackAudio) {
    Fault("unknown-type", n, -1, MessageId::VerifyUnknownTrack, n);
    return;
  }
  VerifySink sink(t, int(GapBefore(image_, i)), [&](SectorFault f, int64_t lba) {
    Fault(f == SectorFault::Edc ? "edc" : "ecc", n, lba,
          f == SectorFault::Edc ? MessageId::VerifyEdc : MessageId::VerifyEcc, n,
          static_cast<long long>(lba));
  });
  TrackSectors sectors = WriteTrack(*this, *disc_, i, &sink);
  ReportTrackEnd(t, sectors);
  if (sectors.end != TrackEnd::Done) return;
  FileDigest d = sink.Finish();
  if (!json_)
    Host()->AddReportLine(FormatText("  %.2d     %-12s %8lld  %s  %s  %s", n, CueTrackType(sectors),
                                     static_cast<long long>(d.size / kCdSectorBytes), d.crc32.c_str(),
                                     d.md5.c_str(), d.sha1.c_str()));
  digests_.emplace_back(d.size, d.sha1);
  JsonObject row;
  row.Add("number", n).Add("mode", CueTrackType(sectors)).Add("sectors", d.size / kCdSectorBytes);
  jsonTracks_.push_back(row.Add("crc32", d.crc32).Add("md5", d.md5).Add("sha1", d.sha1));
}

// The game of the DAT files the tracks match, or the tracks that match none.
void VerifyImage::MatchDats() {
  if (!dats_ || dats_->Empty()) return;
  DatMatch match = digests_.size() == size_t(image_->trackCount) ? dats_->Match(digests_) : DatMatch{};
  if (match.matched) {
    game_ = match.game;
    Say(MessageId::VerifyGame, shown_, match.game.c_str());
    return;
  }
  for (int k : match.unmatchedTracks) Note("track-unmatched", k + 1, MessageId::VerifyTrackUnmatched, k + 1);
  Fault("no-game", 0, -1, MessageId::VerifyNoGame);
}

// The JSON object of the image, on one line: what a collection's check
// reads back with jq.
void VerifyImage::WriteJson(const char* status) {
  Host()->AddReportLine(CheckObject(shown_, status, jsonTracks_, jsonFaults_, jsonNotes_, game_).Text());
}

FileOutcome VerifyImage::Run(const std::string& imagePath) {
  shown_ = imagePath.c_str();
  json_ = Options.json;
  FileOutcome outcome = Verify(imagePath);
  if (json_) WriteJson(status_);
  return outcome;
}

FileOutcome VerifyImage::Verify(const std::string& imagePath) {
  if (!FileExists(shown_)) {  // said as the report of -l says it
    Tell(MessageId::CannotOpen, imagePath);
    status_ = "cannot-open";
    return FileOutcome::Failed;
  }
  std::unique_ptr<DiscImage> image = NewDiscImage();
  if (!OpenImage(shown_, image.get())) {
    Fault("not-an-image", 0, -1, MessageId::VerifyNotImage);
    Say(MessageId::VerifyClosing, shown_, 0, faults_);
    status_ = "not-an-image";
    return FileOutcome::Failed;
  }
  image_ = image.get();
  if (!CheckTrackTable()) {
    Say(MessageId::VerifyClosing, shown_, 0, faults_);
    status_ = "faults";
    return FileOutcome::Failed;
  }
  disc_ = VziSource::Open(std::move(image), VziSource::Access::InOrder);
  Progress().Begin(CueBinSectors(image_) * kCdSectorBytes, false);
  Progress().ShowFile(imagePath);
  if (!json_) {
    Host()->AddReportLine(shown_);
    Host()->AddReportLine(VerifyTableHead(IsJapanese != 0));
  }
  for (int i = 0; i < image_->trackCount && !stopped_; i++) VerifyTrack(i);
  Progress().End();
  if (stopped_) {
    Say(MessageId::VerifyStopped, shown_);
    status_ = "stopped";
    return FileOutcome::Failed;
  }
  MatchDats();
  Say(image_->trackCount == 1 ? MessageId::VerifyClosingOne : MessageId::VerifyClosing, shown_,
      image_->trackCount, faults_);
  status_ = faults_ == 0 ? "ok" : "faults";
  return faults_ == 0 ? FileOutcome::Done : FileOutcome::Failed;
}
