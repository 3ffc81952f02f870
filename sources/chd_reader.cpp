// A CD in a compressed hunks file (see chd_reader.h).
#include "chd_reader.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "byte_io.h"
#include "chd_bits.h"
#include "edc_ecc.h"
#include "sector_synthesis.h"

namespace chdread {

namespace {

// Loops because pread may return fewer bytes than asked. It takes its offset as an argument and
// leaves the descriptor's file position alone, so threads can share one fd.
bool ReadFully(int fd, uint64_t offset, void* to, size_t bytes) {
  auto* at = static_cast<uint8_t*>(to);
  while (bytes > 0) {
    ssize_t n = pread(fd, at, bytes, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the end of the file came before all the bytes were read. Without this exit the
    // loop would spin forever.
    if (n <= 0) return false;
    at += n;
    offset += uint64_t(n);
    bytes -= size_t(n);
  }
  return true;
}

std::string Hex(const uint8_t* bytes, int n) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < n; i++) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

ReadResult Refuse(ChdProblem* problem, ChdRefusal refusal, ReadResult result, std::string detail = "") {
  problem->refusal = refusal;
  problem->detail = std::move(detail);
  return result;
}

// In version 5 an empty codec slot (0) passes here, since ReadCodedMap refuses a hunk that names
// one. An unknown codec refuses the whole file at opening, even if no hunk uses it.
ReadResult CheckCodecs(const ChdHeader& h, ChdProblem* problem) {
  if (h.version < 5) {
    if (h.v4Compression > kV4ZlibPlus) return Refuse(problem, ChdRefusal::Codec, ReadResult::Damaged, "A/V");
    return ReadResult::Ok;
  }
  for (uint32_t codec : h.codecs) {
    if (codec == 0 || KnownCodec(codec)) continue;
    char name[5];
    CodecName(codec, name);
    return Refuse(problem, ChdRefusal::Codec, ReadResult::Damaged, name);
  }
  return ReadResult::Ok;
}

// Checks that the track list fits the data.
bool TracksFit(const ChdDisc& disc) {
  // Whole frames per hunk mean that no frame spans two hunks, so ReadChdFrame can return a pointer
  // into a single decoded hunk.
  if (disc.header.hunkBytes % kCdFrameBytes != 0) return false;
  const uint64_t frames = disc.header.logicalBytes / kCdFrameBytes;
  for (const ChdTrack& t : disc.tracks)
    if (t.firstFrame + uint64_t(t.frames) > frames) return false;
  return true;
}

// The parent is itself opened with no parent path, so one that needs a parent comes back as
// NeedsParent and the recursion stops after one level. disc->parent is set only once the SHA-1 in
// the parent's header matches the one this file names.
ReadResult OpenParent(ChdDisc* disc, const char* parentPath, ChdProblem* problem) {
  const ChdHeader& h = disc->header;
  std::string wanted = Hex(h.parentSha1, kSha1Bytes);
  if (!parentPath) return Refuse(problem, ChdRefusal::NeedsParent, ReadResult::Damaged, wanted);
  ChdProblem parentProblem;
  std::unique_ptr<ChdDisc> parent;
  ReadResult r = OpenChd(parentPath, nullptr, &parent, &parentProblem);
  if (r != ReadResult::Ok) {
    std::string why =
        parentProblem.refusal == ChdRefusal::NeedsParent ? "it has a parent of its own" : "it cannot be read";
    return Refuse(problem, ChdRefusal::ParentUnusable, ReadResult::Damaged, why);
  }
  if (memcmp(parent->header.sha1, h.parentSha1, kSha1Bytes) != 0)
    return Refuse(problem, ChdRefusal::WrongParent, ReadResult::Damaged, wanted);
  disc->parent = std::move(parent);
  return ReadResult::Ok;
}

// The check a hunk carries: CRC-16 in version 5, CRC-32 before.
bool CheckHunk(const ChdDisc& disc, const HunkEntry& e, const uint8_t* data) {
  // Entries without a check pass unexamined: those of a plain version 5 map, and version 3/4
  // entries whose flag says there is no CRC.
  if (!e.crcKnown) return true;
  const uint32_t bytes = disc.header.hunkBytes;
  if (disc.header.version >= 5) return Crc16(data, bytes) == e.crc;
  return libdeflate_crc32(0, data, bytes) == e.crc;
}

// hunk bytes of the parent from unit `unit` on (they may span two of its hunks).
bool ReadParentUnits(const ChdDisc& disc, ChdCursor* cursor, uint64_t unit, uint8_t* out) {
  // Copies piece by piece, since the range need not start on a parent hunk boundary and the two
  // files' hunk sizes may differ. With 19584-byte hunks in both and 2448-byte units, unit 11
  // starts at byte 26928: 12240 bytes come from parent hunk 1 at offset 7344, then 7344 bytes from
  // the start of hunk 2.
  const ChdDisc& parent = *disc.parent;
  // The parent needs a cursor of its own because `out` may be this cursor's own hunk buffer, as it
  // is when ReadChdFrame calls.
  if (!cursor->parent) cursor->parent = std::make_unique<ChdCursor>();
  const uint64_t from = unit * disc.header.unitBytes;
  const uint64_t bytes = disc.header.hunkBytes;
  if (from > parent.header.logicalBytes || bytes > parent.header.logicalBytes - from) return false;
  uint64_t done = 0;
  while (done < bytes) {
    const uint64_t at = from + done;
    const uint64_t n = at / parent.header.hunkBytes, within = at % parent.header.hunkBytes;
    HunkFault fault;
    ChdCursor* pc = cursor->parent.get();
    if (pc->hunkNumber != n) {
      pc->hunk.resize(parent.header.hunkBytes);
      // Marks the buffer as holding no hunk while it is overwritten. If the read fails, a later
      // call then decodes again instead of taking the partial bytes for a good hunk.
      pc->hunkNumber = UINT64_MAX;
      if (!ReadChdHunk(parent, pc, n, pc->hunk.data(), &fault)) return false;
      pc->hunkNumber = n;
    }
    const uint64_t take = std::min<uint64_t>(bytes - done, parent.header.hunkBytes - within);
    memcpy(out + done, pc->hunk.data() + within, size_t(take));
    done += take;
  }
  return true;
}

}  // namespace

// Also runs on each early return of OpenChd, where fd is still -1 if open failed. The parent's
// file closes through its own destructor.
ChdDisc::~ChdDisc() {
  if (fd >= 0) close(fd);
}

ReadResult OpenChd(const char* path, const char* parentPath, std::unique_ptr<ChdDisc>* out,
                   ChdProblem* problem, bool withoutParent) {
  *problem = ChdProblem{};
  auto disc = std::make_unique<ChdDisc>();
  disc->path = path;
  disc->fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (disc->fd < 0 || fstat(disc->fd, &st) != 0 || !S_ISREG(st.st_mode))
    return Refuse(problem, ChdRefusal::Unreadable, ReadResult::Unreadable);
  disc->fileBytes = uint64_t(st.st_size);

  uint8_t head[kHeaderMaxBytes] = {};
  // A file shorter than the buffer is no read error: the rest of head stays zero and
  // ParseChdHeader gets the true count to judge.
  const size_t headBytes = size_t(std::min<uint64_t>(disc->fileBytes, sizeof head));
  if (headBytes > 0 && !ReadFully(disc->fd, 0, head, headBytes))
    return Refuse(problem, ChdRefusal::Unreadable, ReadResult::Unreadable);
  uint32_t version = 0;
  switch (ParseChdHeader(head, headBytes, disc->fileBytes, &disc->header, &version)) {
    case HeaderStatus::Ok:
      break;
    case HeaderStatus::NotChd:
      return Refuse(problem, ChdRefusal::NotChd, ReadResult::NotThisFormat);
    case HeaderStatus::Version:
      return Refuse(problem, ChdRefusal::Version, ReadResult::UnsupportedVersion, std::to_string(version));
    case HeaderStatus::Damaged:
      return Refuse(problem, ChdRefusal::Damaged, ReadResult::Damaged, "the header is damaged");
  }
  if (ReadResult r = CheckCodecs(disc->header, problem); r != ReadResult::Ok) return r;

  std::string why;
  if (!ReadMetaEntries(disc->fd, ReadFully, disc->header.metaOffset, disc->fileBytes, &disc->metadata))
    return Refuse(problem, ChdRefusal::Damaged, ReadResult::Damaged, "the metadata is damaged or cut short");
  switch (ReadTrackList(disc->fd, ReadFully, disc->metadata, &disc->tracks, &why)) {
    case TrackListStatus::Ok:
      break;
    case TrackListStatus::NotCd:
      return Refuse(problem, ChdRefusal::NotCd, ReadResult::Damaged);
    case TrackListStatus::GdRom:
      return Refuse(problem, ChdRefusal::GdRom, ReadResult::Damaged);
    case TrackListStatus::Damaged:
      return Refuse(problem, ChdRefusal::Damaged, ReadResult::Damaged, why);
  }
  if (!TracksFit(*disc))
    return Refuse(problem, ChdRefusal::Damaged, ReadResult::Damaged, "the tracks do not fit the data");
  if (!ReadHunkMap(disc->fd, ReadFully, disc->header, disc->fileBytes, &disc->map, &why))
    return Refuse(problem, ChdRefusal::Damaged, ReadResult::Damaged, why);
  // withoutParent counts only when no path is given; a named parent is still opened and must
  // match.
  if (disc->header.hasParent && !(withoutParent && !parentPath))
    if (ReadResult r = OpenParent(disc.get(), parentPath, problem); r != ReadResult::Ok) return r;
  *out = std::move(disc);
  return ReadResult::Ok;
}

// Uses the cursor's decoder, coded buffer and parent cursor but leaves its hunk and hunkNumber
// alone, because `out` may be cursor->hunk; callers keep hunkNumber themselves. After a failure
// `out` may hold partial or wrong bytes.
bool ReadChdHunk(const ChdDisc& disc, ChdCursor* cursor, uint64_t n, uint8_t* out, HunkFault* fault) {
  *fault = HunkFault::None;
  if (n >= disc.map.size()) {
    *fault = HunkFault::CutShort;
    return false;
  }
  // A copy names an earlier hunk, which is never a copy of a later one.
  while (disc.map[size_t(n)].kind == HunkKind::Self) n = disc.map[size_t(n)].offset;
  // The loop above ends because the map readers reject a copy whose target is not a lower number,
  // so n falls at each step: 9 to 5 to 2, say. The length, offset and check used from here on are
  // those of the hunk finally reached.
  const HunkEntry& e = disc.map[size_t(n)];
  const ChdHeader& h = disc.header;
  switch (e.kind) {
    case HunkKind::Zeros:
      memset(out, 0, h.hunkBytes);
      return true;
    case HunkKind::Mini:
      // The shift runs 56, 48, down to 0 and then starts again, so offset 0x0102030405060708 gives
      // the bytes 01 02 to 08, then 01 again.
      for (uint32_t i = 0; i < h.hunkBytes; i++) out[i] = uint8_t(e.offset >> (56 - 8 * (i % 8)));
      break;
    case HunkKind::Parent:
      // disc.parent is null when the file was opened with withoutParent, and the hunk then fails
      // here.
      if (!disc.parent || !ReadParentUnits(disc, cursor, e.offset, out)) {
        *fault = HunkFault::Parent;
        return false;
      }
      // Skips CheckHunk because parent entries carry no check; the parent's hunks had theirs when
      // ReadParentUnits read them.
      return true;
    case HunkKind::Stored:
    case HunkKind::Codec: {
      // Compares by subtraction, as offset plus length could wrap around with a damaged 64-bit
      // offset.
      if (e.offset > disc.fileBytes || e.length > disc.fileBytes - e.offset) {
        *fault = HunkFault::CutShort;
        return false;
      }
      uint8_t* to = out;
      // A stored hunk is read straight into `out`, which it fills exactly, since its length equals
      // the hunk bytes. Coded bytes go through the cursor's buffer, and the map readers limit them
      // to twice the hunk bytes.
      if (e.kind == HunkKind::Codec) {
        cursor->coded.resize(e.length);
        to = cursor->coded.data();
      }
      if (!ReadFully(disc.fd, e.offset, to, e.length)) {
        *fault = HunkFault::ReadFailed;
        return false;
      }
      // Versions 3 and 4 have no codec list, and ReadV34Map lets through only the two zlib
      // compressions. For a stored hunk this value goes unused.
      const uint32_t codec = h.version >= 5 ? h.codecs[e.codec] : kCodecZlib;
      if (e.kind == HunkKind::Codec && !cursor->decoder.Decode(codec, to, e.length, out, h.hunkBytes)) {
        *fault = HunkFault::Undecodable;
        return false;
      }
      break;
    }
    case HunkKind::Self:
      break;  // resolved above
  }
  if (!CheckHunk(disc, e, out)) {
    *fault = HunkFault::Crc;
    return false;
  }
  return true;
}

uint64_t HunkOfFrame(const ChdDisc& disc, uint64_t frame) {
  return frame * kCdFrameBytes / disc.header.hunkBytes;
}

// The pointer leads into cursor->hunk and holds until the cursor loads another hunk. Frames read
// in order decode each hunk once: with 19584-byte hunks, frame 10 starts at byte 24480, which is
// hunk 1 at offset 4896.
const uint8_t* ReadChdFrame(const ChdDisc& disc, ChdCursor* cursor, uint64_t frame, HunkFault* fault) {
  *fault = HunkFault::None;
  const uint64_t at = frame * kCdFrameBytes;
  if (at + kCdFrameBytes > disc.header.logicalBytes) {
    *fault = HunkFault::CutShort;
    return nullptr;
  }
  const uint64_t n = at / disc.header.hunkBytes;
  // The number does not say which disc it belongs to, so a cursor must stay with one disc.
  if (cursor->hunkNumber != n) {
    cursor->hunk.resize(disc.header.hunkBytes);
    cursor->hunkNumber = UINT64_MAX;
    if (!ReadChdHunk(disc, cursor, n, cursor->hunk.data(), fault)) return nullptr;
    cursor->hunkNumber = n;
  }
  return cursor->hunk.data() + at % disc.header.hunkBytes;
}

int64_t ChdSectorLba(const ChdTrack& track, int sector) {
  // An unstored pregap still takes up disc addresses, so sector 0 comes after it: with discStart
  // 1000 and pregap 150 it is 1150, or 1000 if the pregap is stored.
  return track.discStart + (track.pregapStored ? 0 : track.pregap) + sector;
}

bool ReadChdSector(const ChdDisc& disc, ChdCursor* cursor, int track, int sector, uint8_t* raw,
                   uint8_t* subcode, HunkFault* fault) {
  // `track` is an index from 0 and is not range-checked; the caller must keep it below
  // tracks.size().
  const ChdTrack& t = disc.tracks[size_t(track)];
  if (sector < 0 || sector >= t.frames) {
    *fault = HunkFault::CutShort;
    return false;
  }
  const uint8_t* frame = ReadChdFrame(disc, cursor, t.firstFrame + uint64_t(sector), fault);
  if (!frame) return false;
  if (subcode) memcpy(subcode, frame + kCdSectorBytes, kCdSubcodeBytes);
  FrameToSector(t, sector, frame, raw);
  return true;
}

void FrameToSector(const ChdTrack& t, int sector, const uint8_t* frame, uint8_t* raw) {
  // A stored pregap may have another type than its track, so its sectors are rebuilt by
  // pregapType.
  const int type = t.pregapStored && sector < t.pregap ? t.pregapType : t.type;
  const uint32_t lba = uint32_t(ChdSectorLba(t, sector));
  switch (type) {
    case kChdAudio:
      // The frame holds samples high byte first. The swap needs separate buffers, as working in
      // place would overwrite a byte before it is copied.
      for (int i = 0; i < kCdSectorBytes; i += 2) {
        raw[i] = frame[i + 1];
        raw[i + 1] = frame[i];
      }
      break;
    case kChdMode1Raw:
    case kChdMode2Raw:
      memcpy(raw, frame, kCdSectorBytes);
      break;
    case kChdMode1:
      memset(raw, 0, kCdSectorBytes);
      BuildSectorHead(raw, lba, 1);
      memcpy(raw + kSectorHeadBytes, frame, 2048);
      // Must follow the copy, because the error detection and correction codes are computed over
      // the data.
      FillMode1Tail(raw);
      break;
    case kChdMode2Form1:
      memset(raw, 0, kCdSectorBytes);
      BuildSectorHead(raw, lba, 2);
      // The 8 bytes skipped are the subheader, left zero by the memset.
      memcpy(raw + kSectorHeadBytes + 8, frame, 2048);
      FillMode2Form1Tail(raw);
      break;
    case kChdMode2Form2:
      memset(raw, 0, kCdSectorBytes);
      BuildSectorHead(raw, lba, 2);
      // The subheader is a 4-byte group written twice, so the bit is set in both copies.
      raw[kSectorHeadBytes + 2] = raw[kSectorHeadBytes + 6] = 0x20;  // the subheader's form-2 bit
      // The data ends at byte 2348; the last 4 bytes, the EDC field, stay zero, which form 2
      // allows.
      memcpy(raw + kSectorHeadBytes + 8, frame, 2324);
      break;
    default:  // 2336 bytes after the head
      // Needs no memset, since the 16-byte head and 2336 bytes fill all 2352.
      BuildSectorHead(raw, lba, 2);
      memcpy(raw + kSectorHeadBytes, frame, 2336);
      break;
  }
}

}  // namespace chdread
