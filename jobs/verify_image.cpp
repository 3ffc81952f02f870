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
#include "track_digest.h"
#include "track_list.h"
#include "track_sectors.h"
#include "track_table_check.h"

// The report's texts, in both languages; `track` and `LBA` stay as they
// are, so a fault line reads the same to a script in either.
struct ReportText {
  const char* japanese;
  const char* english;
};

namespace {

// The table's column heads, padded by display width so that a head of
// full-width characters stands over its column too.
std::string TableHead(bool japanese) {
  return PadToWidth(japanese ? "トラック" : "Track", 9) + PadToWidth(japanese ? "モード" : "Mode", 13) +
         PadToWidth(japanese ? "セクタ数" : "Sectors", 8, true) + "  " + PadToWidth("CRC32", 10) +
         PadToWidth("MD5", 34) + "SHA-1";
}
const ReportText kNotImage = {"%s: ヘッダまたはトラック表が読めません", "%s: the header or the track table cannot be read"};
const ReportText kUnknownTrack = {"%s: track %.2d の種類が不明です", "%s: track %.2d is of an unknown type"};
const ReportText kEdc = {"%s: track %.2d: LBA %lld: EDC が一致しません", "%s: track %.2d: LBA %lld: the EDC does not match"};
const ReportText kEcc = {"%s: track %.2d: LBA %lld: ECC が一致しません", "%s: track %.2d: LBA %lld: the ECC does not match"};
const ReportText kShort = {"%s: track %.2d: LBA %lld: イメージがここで終わっています (%lld ブロック不足)",
                     "%s: track %.2d: LBA %lld: the image ends here, %lld blocks are missing"};
const ReportText kDamaged = {"%s: track %.2d: LBA %lld: ここから先のデータが壊れています",
                       "%s: track %.2d: LBA %lld: the data from here on is damaged"};
const ReportText kSeek = {"%s: track %.2d: データの位置へ移れません", "%s: track %.2d: its data cannot be reached"};
const ReportText kAudioBad = {"%s: track %.2d: WAV ファイル %s は 44.1 kHz 16 ビット ステレオの PCM でも読める MP3 でもありません",
                        "%s: track %.2d: the WAV file %s is neither 44.1 kHz 16-bit stereo PCM nor a readable MP3"};
const ReportText kAudioMissing = {"%s: track %.2d: WAV ファイル %s が見つかりません", "%s: track %.2d: the WAV file %s cannot be found"};
const ReportText kAudioShort = {"%s: track %.2d: WAV ファイル %s は %lld セクタ分しかありません (トラックは %d セクタ)",
                          "%s: track %.2d: the WAV file %s holds %lld sectors of a track of %d"};
const ReportText kMp3WithinFrame = {
    "%s: track %.2d: WAV ファイル %s の MP3 はデコードすると %lld セクタ (トラックは %d セクタ、差は 1 フレーム以内で無音で補います)",
    "%s: track %.2d: note: the MP3 of the WAV file %s decodes to %lld sectors of a track of %d (within one frame; "
    "silence fills the rest)"};
const ReportText kStopped = {"%s: 中止しました", "%s: stopped"};
const ReportText kGame = {"%s: DAT のゲーム \"%s\" と一致します", "%s: matches the game \"%s\" of the DAT files"};
const ReportText kNoGame = {"%s: DAT のどのゲームとも一致しません", "%s: matches no game of the DAT files"};
const ReportText kTrackUnmatched = {"%s: track %.2d は DAT のどのトラックとも一致しません",
                            "%s: track %.2d matches no track of the DAT files"};
const ReportText kClosing = {"%s: %d トラックを検査、問題 %d 件", "%s: %d tracks checked, faults found: %d"};

}  // namespace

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

VerifyImage::VerifyImage(JobHost* host, uint32_t options, ConversionSettings* settings, const DatCatalogue* dats)
    : Job(host, options, settings), dats_(dats) {}

VerifyImage::~VerifyImage() = default;

// A report line in the user's language.
template <typename... Args>
void VerifyImage::Say(const ReportText& text, Args... args) {
  Host()->AddReportLine(FormatText(IsJapanese ? text.japanese : text.english, args...));
}

// A fault line: the image's name first.
template <typename... Args>
void VerifyImage::Fault(const ReportText& text, Args... args) {
  Say(text, shown_, args...);
  faults_++;
}

// Faults of the track table, each a line; true when its tracks can be read.
bool VerifyImage::CheckTrackTable() {
  TrackTableCheck check = CheckTrackTableOf(image_.get(), shown_, IsJapanese != 0);
  for (const std::string& line : check.faults) {
    Host()->AddReportLine(line);
    faults_++;
  }
  return check.tracksReadable;
}

// The sectors of track i through the sink; a data track that cannot be
// reached (dataReachable_ false) is a fault of its own.
TrackSectors VerifyImage::ReadTrack(int i, VerifySink* sink, bool* skipped) {
  const TrackRecord& t = image_->tracks[i];
  const int gap = int(GapBefore(image_.get(), i));
  *skipped = false;
  if (t.type == kTrackAudio) return EmitAudioTrackSectors(*this, t, gap, sink);
  if (!dataReachable_) {
    Fault(kSeek, i + 1);
    *skipped = true;
    return {};
  }
  StreamRecord* s = image_->currentStream;
  TrackSectors sectors = EmitDataTrackSectors(*this, image_.get(), gap, sink);
  // After a failure the reader is still inside this track: on to the next.
  if (sectors.end == TrackEnd::Short || sectors.end == TrackEnd::Damaged)
    dataReachable_ = s->index + 1 >= image_->streamCount || NextStream(image_.get());
  return sectors;
}

// The fault lines of how a track's sectors came out.
void VerifyImage::ReportTrackEnd(const TrackRecord& t, const TrackSectors& sectors) {
  const int n = t.number + 1;
  const long long lba = t.start + sectors.block;
  switch (sectors.end) {
    case TrackEnd::Done: break;
    case TrackEnd::Short:
      Fault(kShort, n, static_cast<long long>(int64_t(t.start) + t.length - sectors.block),
            static_cast<long long>(sectors.block));
      break;
    case TrackEnd::Damaged: Fault(kDamaged, n, lba); break;
    case TrackEnd::AudioBad: Fault(kAudioBad, n, t.sourcePath.c_str()); break;
    case TrackEnd::AudioMissing: Fault(kAudioMissing, n, t.sourcePath.c_str()); break;
    case TrackEnd::SeekFailed: Fault(kSeek, n + 1); dataReachable_ = false; break;
    case TrackEnd::Stopped: stopped_ = true; break;
    case TrackEnd::SinkFailed: break;  // the sink takes everything
    case TrackEnd::SourceShort:
    case TrackEnd::SourceUnreadable: break;  // only other tools' disc images end so; -v reads images
  }
  if (sectors.end != TrackEnd::Done || t.type != kTrackAudio || sectors.audioSectors >= t.length) return;
  // An MP3's length was estimated when older versions packed it: within
  // a frame of the decoded length is a note, not a fault.
  if (t.length - sectors.audioSectors <= sectors.mp3FrameSectors)
    Say(kMp3WithinFrame, shown_, n, t.sourcePath.c_str(), static_cast<long long>(sectors.audioSectors), t.length);
  else
    Fault(kAudioShort, n, t.sourcePath.c_str(), static_cast<long long>(sectors.audioSectors), t.length);
}

void VerifyImage::VerifyTrack(int i) {
  const TrackRecord& t = image_->tracks[i];
  const int n = i + 1;
  Progress().ShowTrack(n, image_->trackCount);
  if (t.type != kTrackData && t.type != kTrackRaw && t.type != kTrackAudio) {
    Fault(kUnknownTrack, n);
    return;
  }
  VerifySink sink(t, int(GapBefore(image_.get(), i)), [&](SectorFault f, int64_t lba) {
    Fault(f == SectorFault::Edc ? kEdc : kEcc, n, static_cast<long long>(lba));
  });
  bool skipped = false;
  TrackSectors sectors = ReadTrack(i, &sink, &skipped);
  if (skipped) return;
  ReportTrackEnd(t, sectors);
  if (sectors.end != TrackEnd::Done && sectors.end != TrackEnd::SeekFailed) return;
  FileDigest d = sink.Finish();
  Say(ReportText{"  %.2d     %-12s %8lld  %s  %s  %s", "  %.2d     %-12s %8lld  %s  %s  %s"}, n, CueTrackType(sectors),
      static_cast<long long>(d.size / kCdSectorBytes), d.crc32.c_str(), d.md5.c_str(), d.sha1.c_str());
  digests_.emplace_back(d.size, d.sha1);
}

// The game of the DAT files the tracks match, or the tracks that match none.
void VerifyImage::MatchDats() {
  if (!dats_ || dats_->Empty()) return;
  DatMatch match = digests_.size() == size_t(image_->trackCount) ? dats_->Match(digests_) : DatMatch{};
  if (match.matched) {
    Say(kGame, shown_, match.game.c_str());
    return;
  }
  for (int k : match.unmatchedTracks) Say(kTrackUnmatched, shown_, k + 1);
  Fault(kNoGame);
}

FileOutcome VerifyImage::Run(const std::string& imagePath) {
  shown_ = imagePath.c_str();
  if (!FileExists(shown_)) {  // said as the report of -l says it
    ShowCannotOpen(imagePath);
    return FileOutcome::Failed;
  }
  image_ = NewDiscImage();
  if (!OpenImage(shown_, image_.get())) {
    Fault(kNotImage);
    Say(kClosing, shown_, 0, faults_);
    return FileOutcome::Failed;
  }
  if (!CheckTrackTable()) {
    CloseImage(image_.get());
    Say(kClosing, shown_, 0, faults_);
    return FileOutcome::Failed;
  }
  Progress().Begin(CueBinSectors(image_.get()) * kCdSectorBytes, false);
  Progress().ShowFile(imagePath);
  Host()->AddReportLine(shown_);
  Host()->AddReportLine(TableHead(IsJapanese != 0));
  for (int i = 0; i < image_->trackCount && !stopped_; i++) VerifyTrack(i);
  CloseImage(image_.get());
  Progress().End();
  if (stopped_) {
    Say(kStopped, shown_);
    return FileOutcome::Failed;
  }
  MatchDats();
  Say(kClosing, shown_, image_->trackCount, faults_);
  return faults_ == 0 ? FileOutcome::Done : FileOutcome::Failed;
}
