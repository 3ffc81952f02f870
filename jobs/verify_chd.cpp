// Verification of a CHD file (see verify_chd.h).
//
// The overall SHA-1 of a file is the SHA-1 of the data's SHA-1 followed by,
// for each metadata entry flagged as checksummed, its tag (4 bytes) and the
// SHA-1 of its data, these 24-byte records sorted by their bytes. Version 3
// files keep the data's SHA-1 alone.
#include "verify_chd.h"

#include <nettle/sha1.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "byte_io.h"
#include "chd_hunk_stream.h"
#include "chd_reader.h"
#include "dat_catalogue.h"
#include "json_text.h"
#include "edc_ecc.h"
#include "path_utils.h"
#include "track_digest.h"
#include "verify_image.h"

using namespace chdread;

namespace {

std::string Hex(const uint8_t* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < n; i++) text += {digits[bytes[i] >> 4], digits[bytes[i] & 15]};
  return text;
}

bool RawTrack(int type) {
  return type == kChdMode1Raw || type == kChdMode2Raw;
}

// Mode 1 without raw sectors is also named 2352, because the digests and sector counts are of the
// full sectors FrameToSector makes.
const char* ModeName(int type) {
  if (type == kChdAudio) return "AUDIO";
  if (type == kChdMode1 || type == kChdMode1Raw) return "MODE1/2352";
  return "MODE2/2352";
}

}  // namespace

struct VerifyChd::Track {
  // Held by pointer because the digest's MD5 callback keeps its address, which must not change
  // when the vector moves its elements.
  std::unique_ptr<TrackDigest> digest = std::make_unique<TrackDigest>();
  bool damaged = false;  // a hunk of it could not be read
};

VerifyChd::VerifyChd(JobHost* host, const ConversionOptions& options, const DatCatalogue* dats)
    : Job(host, options), dats_(dats) {}

// Defined here, where Track is a complete type, as destroying tracks_ needs it.
VerifyChd::~VerifyChd() = default;

JsonObject VerifyChd::Finding(const char* kind, int track, int64_t lba, const std::string& line) const {
  return CheckFinding(kind, track, lba, line, shown_);
}

template <typename... Args>
void VerifyChd::Fault(const char* kind, int track, int64_t lba, MessageId id, const Args&... args) {
  // Counted in both forms of output, since the final status rests on this number. JSON findings
  // are kept for WriteJson and take the catalogue's non-Japanese text whatever the user's
  // language; text lines go out at once, between the track rows. Faults that belong to no track
  // pass track 0 and LBA -1.
  faults_++;
  if (json_)
    jsonFaults_.push_back(Finding(kind, track, lba, CatalogueText(id, false, shown_, args...)));
  else
    Host()->AddReportLine(CatalogueText(id, IsJapanese != 0, shown_, args...));
}

void VerifyChd::WriteJson() {
  Host()->AddReportLine(CheckObject(shown_, status_, jsonTracks_, jsonFaults_, jsonNotes_, game_).Text());
}

FileOutcome VerifyChd::Run(const std::string& path) {
  shown_ = path.c_str();
  json_ = Options.json;
  FileOutcome outcome = Verify(path);
  // Verify returns from several places, so the one JSON object is written here, after failures and
  // stops too.
  if (json_) WriteJson();
  return outcome;
}

// A file that is not opened: what it is, in one fault line.
void VerifyChd::Refused(const ChdProblem& p) {
  const char* detail = p.detail.c_str();
  switch (p.refusal) {
    case ChdRefusal::None:
    case ChdRefusal::Unreadable:
    case ChdRefusal::NotChd:
      Fault("not-an-image", 0, -1, MessageId::VerifyNotImage);
      break;
    case ChdRefusal::Version:
      Fault("version", 0, -1, MessageId::ChdVersion, detail);
      break;
    case ChdRefusal::Damaged:
      Fault("damaged", 0, -1, MessageId::ChdDamaged, detail);
      break;
    case ChdRefusal::NotCd:
      Fault("not-a-cd", 0, -1, MessageId::ChdNotCd);
      break;
    case ChdRefusal::GdRom:
      Fault("gd-rom", 0, -1, MessageId::ChdGdRom);
      break;
    case ChdRefusal::Codec:
      Fault("codec", 0, -1, MessageId::ChdCodec, detail);
      break;
    case ChdRefusal::NeedsParent:
      Fault("parent-missing", 0, -1, MessageId::ChdNeedsParent, detail);
      break;
    case ChdRefusal::WrongParent:
      Fault("parent-wrong", 0, -1, MessageId::ChdWrongParent, detail);
      break;
    case ChdRefusal::ParentUnusable:
      Fault("parent-unreadable", 0, -1, MessageId::ChdParentUnusable);
      break;
  }
}

// A hunk that cannot be read: named with the track and LBA of its first frame.
void VerifyChd::HunkFault(uint64_t hunk, int fault) {
  // Makes CheckSha1s pass over the file: with a hunk left out, the computed SHA-1 could say
  // nothing about the header's.
  hunksFailed_ = true;
  // With 8 frames a hunk, hunk 3 begins at frame 24 and lastFrame below is 32, so a track holding
  // any of frames 24 to 31 is marked damaged.
  const uint64_t frame = hunk * disc_->header.hunkBytes / kCdFrameBytes;
  int track = 0;
  int64_t lba = 0;
  for (size_t t = 0; t < disc_->tracks.size(); t++) {
    const ChdTrack& ct = disc_->tracks[t];
    // Leaves the last track that starts at or before the frame. A frame in the padding behind that
    // track is capped at the track's length when its LBA is taken.
    if (frame < ct.firstFrame) break;
    track = int(t);
    lba = ChdSectorLba(ct, int(std::min<uint64_t>(frame - ct.firstFrame, uint64_t(ct.frames))));
  }
  const uint64_t lastFrame = (hunk + 1) * disc_->header.hunkBytes / kCdFrameBytes;
  for (size_t t = 0; t < disc_->tracks.size(); t++) {  // every track the hunk holds frames of
    const ChdTrack& ct = disc_->tracks[t];
    if (ct.firstFrame < lastFrame && ct.firstFrame + uint64_t(ct.frames) > frame) tracks_[t].damaged = true;
  }
  // Both tables are indexed by the numeric value of chdread::HunkFault, so their entries must stay
  // in step with that enum and with each other.
  static const MessageId kIds[] = {MessageId::ChdHunkUnreadable, MessageId::ChdHunkUnreadable,
                                   MessageId::ChdHunkCutShort,   MessageId::ChdHunkUndecodable,
                                   MessageId::ChdHunkCrc,        MessageId::ChdHunkParent};
  static const char* kKinds[] = {"hunk-unreadable",  "hunk-unreadable", "hunk-cut",
                                 "hunk-undecodable", "hunk-crc",        "hunk-parent"};
  Fault(kKinds[fault], track + 1, lba, kIds[fault], track + 1, static_cast<long long>(lba),
        static_cast<long long>(hunk));
}

// Every hunk in order: the data's SHA-1, each track's digest, the raw
// sectors' EDC and ECC. false when stopped.
bool VerifyChd::ReadHunks() {
  const ChdHeader& h = disc_->header;
  sha1_ctx raw;
  sha1_init(&raw);
  ChdHunkStream stream(*disc_, 0);
  uint64_t n;
  const uint8_t* bytes;
  chdread::HunkFault fault;
  size_t track = 0;
  uint8_t sector[kCdSectorBytes];
  while (stream.Next(&n, &bytes, &fault)) {
    if (Stopped()) return false;
    // Counted before the hunk is judged, so unreadable hunks move the progress as well.
    Progress().Add(h.hunkBytes);
    const uint64_t from = n * h.hunkBytes;
    // No bytes means the hunk could not be read. It goes into neither the SHA-1 nor a digest, and
    // the track index is left alone: the next readable hunk catches up.
    if (!bytes) {
      HunkFault(n, int(fault));
      continue;
    }
    // The last hunk may reach past the data, and only the part inside counts: with hunks of 19584
    // bytes and 100000 bytes of data, hunk 5 starts at 97920 and adds 2080.
    sha1_update(&raw, size_t(std::min<uint64_t>(h.hunkBytes, h.logicalBytes - from)), bytes);
    for (uint64_t f = from / kCdFrameBytes; f < (from + h.hunkBytes) / kCdFrameBytes; f++) {
      // A loop, not a single step: unreadable hunks may have hidden the ends of several tracks,
      // and a track of no frames ends at once. TrackDone thus runs once for each track, in order.
      while (track < disc_->tracks.size() &&
             f >= disc_->tracks[track].firstFrame + uint64_t(disc_->tracks[track].frames)) {
        TrackDone(int(track));
        track++;
      }
      // Such frames are part of the data's SHA-1 above but of no track's digest.
      if (track >= disc_->tracks.size() || f < disc_->tracks[track].firstFrame) continue;  // padding
      const ChdTrack& t = disc_->tracks[track];
      const int s = int(f - t.firstFrame);
      FrameToSector(t, s, bytes + (f * kCdFrameBytes - from), sector);
      tracks_[track].digest->Update(sector, sizeof sector);
      // A stored pregap may be of another type than its track: with 150 frames stored, sectors 0
      // to 149 take pregapType and sector 150 on takes the track's own.
      const int type = t.pregapStored && s < t.pregap ? t.pregapType : t.type;
      // Audio has no EDC or ECC to compare, so the check is kept to sectors stored raw.
      if (!RawTrack(type)) continue;
      SectorFault check = CheckRawSector(sector);
      if (check == SectorFault::None) continue;
      const long long lba = ChdSectorLba(t, s);
      // A bad sector is reported but has already entered the digest, so the track still gets its
      // row with the hashes of what the file holds.
      Fault(check == SectorFault::Edc ? "edc" : "ecc", int(track) + 1, lba,
            check == SectorFault::Edc ? MessageId::VerifyEdc : MessageId::VerifyEcc, int(track) + 1, lba);
    }
  }
  // The loop above closes a track only on meeting a later frame, so the last track, and those
  // whose following hunks were unreadable, are closed here.
  for (; track < disc_->tracks.size(); track++) TrackDone(int(track));
  sha1_digest(&raw, sizeof rawSha1_, rawSha1_);
  return true;
}

// A track's row, once its last frame has passed.
void VerifyChd::TrackDone(int i) {
  const ChdTrack& t = disc_->tracks[size_t(i)];
  Track& track = tracks_[size_t(i)];
  FileDigest d = track.digest->Finish();
  // A damaged track gets no row and adds nothing to digests_, which MatchDats notices by the
  // count.
  if (track.damaged) return;
  const int n = i + 1;
  if (!json_)
    Host()->AddReportLine(FormatText("  %.2d     %-12s %8lld  %s  %s  %s", n, ModeName(t.type),
                                     static_cast<long long>(d.size / kCdSectorBytes), d.crc32.c_str(),
                                     d.md5.c_str(), d.sha1.c_str()));
  digests_.emplace_back(d.size, d.sha1);
  JsonObject row;
  row.Add("number", n).Add("mode", ModeName(t.type)).Add("sectors", d.size / kCdSectorBytes);
  jsonTracks_.push_back(row.Add("crc32", d.crc32).Add("md5", d.md5).Add("sha1", d.sha1));
}

// The data's SHA-1 and the overall SHA-1 against the header (when every
// hunk could be read: otherwise the hunks are the faults).
void VerifyChd::CheckSha1s() {
  if (hunksFailed_) return;
  const ChdHeader& h = disc_->header;
  if (h.version >= 4 && memcmp(rawSha1_, h.rawSha1, sizeof rawSha1_) != 0)
    Fault("data-sha1", 0, -1, MessageId::ChdDataSha1, Hex(rawSha1_, 20).c_str(), Hex(h.rawSha1, 20).c_str());
  uint8_t overall[20];
  // Here the header's overall SHA-1 is compared with that of the data itself, with no metadata
  // mixed in.
  if (h.version < 4) {
    memcpy(overall, rawSha1_, sizeof overall);
  } else {
    std::vector<std::array<uint8_t, 24>> records;
    std::vector<uint8_t> data;
    for (const MetaEntry& e : disc_->metadata) {
      if (!(e.flags & 1)) continue;
      data.resize(e.length);
      // A short read is a fault like a failed one, and ends the check without comparing the
      // overall SHA-1, which would be wrong without this entry.
      if (e.length > 0 && pread(disc_->fd, data.data(), e.length, off_t(e.dataOffset)) != ssize_t(e.length)) {
        Fault("damaged", 0, -1, MessageId::ChdDamaged, "the metadata cannot be read");
        return;
      }
      std::array<uint8_t, 24> r;
      // The tag goes in highest byte first, whatever the machine's byte order: 0x43485432 gives 43
      // 48 54 32. The entry's SHA-1 fills the other 20 bytes.
      for (int i = 0; i < 4; i++) r[size_t(i)] = uint8_t(e.tag >> (24 - 8 * i));
      sha1_ctx s;
      sha1_init(&s);
      sha1_update(&s, data.size(), data.data());
      sha1_digest(&s, 20, r.data() + 4);
      records.push_back(r);
    }
    // Arrays compare byte by byte from the front, tag first, so the result does not depend on the
    // order of the entries in the file.
    std::sort(records.begin(), records.end());
    sha1_ctx s;
    sha1_init(&s);
    sha1_update(&s, sizeof rawSha1_, rawSha1_);
    for (const auto& r : records) sha1_update(&s, r.size(), r.data());
    sha1_digest(&s, sizeof overall, overall);
  }
  if (memcmp(overall, h.sha1, sizeof overall) != 0)
    Fault("sha1", 0, -1, MessageId::ChdOverallSha1, Hex(overall, 20).c_str(), Hex(h.sha1, 20).c_str());
}

void VerifyChd::MatchDats() {
  if (!dats_ || dats_->Empty()) return;
  // Looked up only when every track gave a digest. Otherwise the list would be short, and its
  // indexes would no longer be track numbers.
  DatMatch match = digests_.size() == disc_->tracks.size() ? dats_->Match(digests_) : DatMatch{};
  if (match.matched) {
    game_ = match.game;
    if (!json_)
      Host()->AddReportLine(CatalogueText(MessageId::VerifyGame, IsJapanese != 0, shown_, game_.c_str()));
    return;
  }
  // Unmatched tracks are notes and do not raise faults_; the game that was not found counts as one
  // fault below, however many tracks differ.
  for (int k : match.unmatchedTracks) {
    if (json_)
      jsonNotes_.push_back(Finding("track-unmatched", k + 1, -1,
                                   CatalogueText(MessageId::VerifyTrackUnmatched, false, shown_, k + 1)));
    else
      Host()->AddReportLine(CatalogueText(MessageId::VerifyTrackUnmatched, IsJapanese != 0, shown_, k + 1));
  }
  // This alone turns the outcome to Failed, even for a file whose hunks and SHA-1s are all in
  // order.
  Fault("no-game", 0, -1, MessageId::VerifyNoGame);
}

FileOutcome VerifyChd::Verify(const std::string& path) {
  if (!FileExists(shown_)) {
    Tell(MessageId::CannotOpen, path);
    // Told as a message rather than counted as a fault, so the JSON object carries this status
    // with an empty fault list.
    status_ = "cannot-open";
    return FileOutcome::Failed;
  }
  ChdProblem problem;
  const char* parent = Options.chdParent.empty() ? nullptr : Options.chdParent.c_str();
  if (OpenChd(shown_, parent, &disc_, &problem) != ReadResult::Ok) {
    Refused(problem);
    // The closing line still follows a refusal, with 0 tracks and the fault Refused has just
    // counted.
    if (!json_)
      Host()->AddReportLine(CatalogueText(MessageId::VerifyClosing, IsJapanese != 0, shown_, 0, faults_));
    status_ = problem.refusal == ChdRefusal::NotChd || problem.refusal == ChdRefusal::Unreadable
                  ? "not-an-image"
                  : "faults";
    return FileOutcome::Failed;
  }
  // Sized before reading, since ReadHunks and HunkFault index it by the disc's track numbers.
  tracks_.resize(disc_->tracks.size());
  // The total matches what ReadHunks adds, one hunk size for each entry of the map; false because
  // nothing is written.
  Progress().Begin(int64_t(disc_->map.size()) * disc_->header.hunkBytes, false);
  Progress().ShowFile(path);
  if (!json_) {
    Host()->AddReportLine(shown_);
    Host()->AddReportLine(VerifyTableHead(IsJapanese != 0));
  }
  stopped_ = !ReadHunks();
  Progress().End();
  // A stopped run gives no verdict: rawSha1_ was not filled in, and the remaining tracks have no
  // digests.
  if (stopped_) {
    if (!json_) Host()->AddReportLine(CatalogueText(MessageId::VerifyStopped, IsJapanese != 0, shown_));
    status_ = "stopped";
    return FileOutcome::Failed;
  }
  // Both checks can add faults, so they come before the closing line and the status, which read
  // the final count.
  CheckSha1s();
  MatchDats();
  if (!json_)
    Host()->AddReportLine(
        CatalogueText(MessageId::VerifyClosing, IsJapanese != 0, shown_, int(disc_->tracks.size()), faults_));
  status_ = faults_ == 0 ? "ok" : "faults";
  return faults_ == 0 ? FileOutcome::Done : FileOutcome::Failed;
}
