// Verification of a VZI image: every block read and decoded, raw sectors'
// EDC and parity checked, every audio track's WAV file read; one table row a
// track with the size, CRC32, MD5 and SHA-1 of the file `-c` would write for
// it, one line a fault, the games of the DAT files that match. Nothing is
// written.
#include <algorithm>
#include <memory>
#include <vector>

#include "dat_catalogue.h"
#include "disc_image.h"
#include "edc_ecc.h"
#include "job.h"
#include "track_digest.h"
#include "track_list.h"
#include "track_sectors.h"

namespace {

// The report's texts, in both languages; `track` and `LBA` stay as they
// are, so a fault line reads the same to a script in either.
struct Text {
  const char* japanese;
  const char* english;
};
const Text kTableHead = {"トラック モード         セクタ数  CRC32     MD5                               SHA-1",
                         "Track    Mode          Sectors  CRC32     MD5                               SHA-1"};
const Text kNotImage = {"%s: ヘッダまたはトラック表が読めません", "%s: the header or the track table cannot be read"};
const Text kOverlap = {"%s: track %.2d と track %.2d の範囲が重なっています", "%s: track %.2d overlaps track %.2d"};
const Text kOutOfOrder = {"%s: track %.2d が前のトラックより前から始まります",
                          "%s: track %.2d starts before the track before it"};
const Text kImpossibleLength = {"%s: track %.2d: トラック表の位置、長さまたはギャップがありえない値です",
                                "%s: track %.2d: its place, length or gap in the track table is impossible"};
const Text kUnknownTrack = {"%s: track %.2d の種類が不明です", "%s: track %.2d is of an unknown type"};
const Text kEdc = {"%s: track %.2d: LBA %lld: EDC が一致しません", "%s: track %.2d: LBA %lld: the EDC does not match"};
const Text kEcc = {"%s: track %.2d: LBA %lld: ECC が一致しません", "%s: track %.2d: LBA %lld: the ECC does not match"};
const Text kShort = {"%s: track %.2d: LBA %lld: イメージがここで終わっています (%lld ブロック不足)",
                     "%s: track %.2d: LBA %lld: the image ends here, %lld blocks are missing"};
const Text kDamaged = {"%s: track %.2d: LBA %lld: ここから先のデータが壊れています",
                       "%s: track %.2d: LBA %lld: the data from here on is damaged"};
const Text kSeek = {"%s: track %.2d: データの位置へ移れません", "%s: track %.2d: its data cannot be reached"};
const Text kAudioBad = {"%s: track %.2d: WAV ファイル %s は 44.1 kHz 16 ビット ステレオの PCM でも読める MP3 でもありません",
                        "%s: track %.2d: the WAV file %s is neither 44.1 kHz 16-bit stereo PCM nor a readable MP3"};
const Text kAudioMissing = {"%s: track %.2d: WAV ファイル %s が見つかりません", "%s: track %.2d: the WAV file %s cannot be found"};
const Text kAudioShort = {"%s: track %.2d: WAV ファイル %s は %lld セクタ分しかありません (トラックは %d セクタ)",
                          "%s: track %.2d: the WAV file %s holds %lld sectors of a track of %d"};
const Text kGame = {"%s: DAT のゲーム \"%s\" と一致します", "%s: matches the game \"%s\" of the DAT files"};
const Text kNoGame = {"%s: DAT のどのゲームとも一致しません", "%s: matches no game of the DAT files"};
const Text kTrackUnmatched = {"%s: track %.2d は DAT のどのトラックとも一致しません",
                            "%s: track %.2d matches no track of the DAT files"};
const Text kClosing = {"%s: %d トラックを検査、問題 %d 件", "%s: %d tracks checked, faults found: %d"};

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

}  // namespace

bool Job::VerifyImage(const std::string& imagePath) {
  const char* shown = imagePath.c_str();
  int faults = 0;
  auto say = [&](const Text& text, auto first, auto... rest) {
    host_->AddReportLine(FormatText(IsJapanese ? text.japanese : text.english, first, rest...));
  };
  auto fault = [&](const Text& text, auto... args) {
    say(text, shown, args...);
    faults++;
  };
  auto image = NewDiscImage();
  if (!OpenImage(shown, image.get())) {
    fault(kNotImage);
    say(kClosing, shown, 0, faults);
    return false;
  }
  int first, second;
  if (FindOverlappingTracks(image.get(), &first, &second)) fault(kOverlap, first + 1, second + 1);
  for (int i = 1; i < image->trackCount; i++)
    if (image->tracks[i].start < image->tracks[i - 1].start) fault(kOutOfOrder, i + 1);

  // No CD reaches past 100 minutes: a table that says otherwise is damaged,
  // and its tracks are not read (their sectors could run into the billions).
  constexpr int64_t kLongestDisc = 100 * 60 * 75;
  bool impossible = false;
  for (int i = 0; i < image->trackCount; i++) {
    const TrackRecord& t = image->tracks[i];
    if (t.length < 0 || t.postGap < 0 || t.start < 0 || int64_t(t.start) + t.length + t.postGap > kLongestDisc) {
      fault(kImpossibleLength, i + 1);
      impossible = true;
    }
  }
  if (impossible) {
    CloseImage(image.get());
    say(kClosing, shown, 0, faults);
    return false;
  }
  const int64_t total = CueBinSectors(image.get());
  if (Options & kOptionVerbose) {
    SetProgressMaximum(total);
    SetProgressPosition(0);
    ShowProgressWindow();
    ShowFileName(imagePath);
  }
  host_->AddReportLine(shown);
  host_->AddReportLine(IsJapanese ? kTableHead.japanese : kTableHead.english);
  std::vector<std::pair<int64_t, std::string>> digests;
  bool stopped = false, dataReachable = true;
  for (int i = 0; i < image->trackCount && !stopped; i++) {
    const TrackRecord& t = image->tracks[i];
    const int n = i + 1;
    const int gap = int(GapBefore(image.get(), i));
    if (Options & kOptionVerbose) ShowTrackCounter(n, image->trackCount);
    if (t.type != kTrackData && t.type != kTrackRaw && t.type != kTrackAudio) {
      fault(kUnknownTrack, n);
      continue;
    }
    VerifySink sink(t, gap, [&](SectorFault f, int64_t lba) {
      fault(f == SectorFault::Edc ? kEdc : kEcc, n, static_cast<long long>(lba));
    });
    TrackSectors sectors;
    if (t.type == kTrackAudio) {
      sectors = EmitAudioTrackSectors(t, gap, &sink);
    } else if (!dataReachable) {
      fault(kSeek, n);
      continue;
    } else {
      StreamRecord* s = image->currentStream;
      sectors = EmitDataTrackSectors(image.get(), gap, &sink);
      // After a failure the reader is still inside this track: on to the next.
      if (sectors.end == TrackEnd::Short || sectors.end == TrackEnd::Damaged)
        dataReachable = s->index + 1 >= image->streamCount || NextStream(image.get());
    }
    const long long lba = t.start + sectors.block;
    switch (sectors.end) {
      case TrackEnd::Done: break;
      case TrackEnd::Short: fault(kShort, n, static_cast<long long>(int64_t(t.start) + t.length - sectors.block), static_cast<long long>(sectors.block)); break;
      case TrackEnd::Damaged: fault(kDamaged, n, lba); break;
      case TrackEnd::AudioBad: fault(kAudioBad, n, t.sourcePath.c_str()); break;
      case TrackEnd::AudioMissing: fault(kAudioMissing, n, t.sourcePath.c_str()); break;
      case TrackEnd::SeekFailed: fault(kSeek, n + 1); dataReachable = false; break;
      case TrackEnd::Stopped: stopped = true; break;
      case TrackEnd::SinkFailed: break;  // the sink takes everything
    }
    if (sectors.end == TrackEnd::Done && t.type == kTrackAudio && sectors.audioSectors < t.length)
      fault(kAudioShort, n, t.sourcePath.c_str(), static_cast<long long>(sectors.audioSectors), t.length);
    if (sectors.end != TrackEnd::Done && sectors.end != TrackEnd::SeekFailed) continue;
    FileDigest d = sink.Finish();
    const char* mode = CueTrackType(sectors);
    say(Text{"  %.2d     %-12s %8lld  %s  %s  %s", "  %.2d     %-12s %8lld  %s  %s  %s"}, n, mode,
        static_cast<long long>(d.size / kCdSectorBytes), d.crc32.c_str(), d.md5.c_str(), d.sha1.c_str());
    digests.emplace_back(d.size, d.sha1);
  }
  CloseImage(image.get());
  HideProgressWindow();
  if (stopped) return false;
  if (Dats && !Dats->Empty()) {
    DatMatch match = digests.size() == size_t(image->trackCount) ? Dats->Match(digests) : DatMatch{};
    if (match.matched) {
      say(kGame, shown, match.game.c_str());
    } else {
      for (int k : match.unmatchedTracks) say(kTrackUnmatched, shown, k + 1);
      fault(kNoGame);
    }
  }
  say(kClosing, shown, image->trackCount, faults);
  return faults == 0;
}
