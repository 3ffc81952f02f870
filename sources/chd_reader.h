// A CD in a compressed hunks file (.chd), opened for reading: its header,
// map and track list checked once, then any hunk, frame or sector read and
// decoded on demand. Reads go through pread, so threads may share one open
// file, each with its own ChdCursor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chd_header.h"
#include "chd_hunk_codecs.h"
#include "chd_hunk_map.h"
#include "chd_track_metadata.h"
#include "read_result.h"

namespace chdread {

// Why a file was not opened, for the caller's message.
enum class ChdRefusal {
  None,
  Unreadable,      // cannot be opened or read
  NotChd,          // not a compressed hunks file
  Version,         // a version other than 3, 4 and 5 (`detail`: the number)
  Damaged,         // header, map or metadata inconsistent (`detail` says what)
  NotCd,           // holds no CD (a hard disk, a laser disc)
  GdRom,           // a GD-ROM (Dreamcast): not read
  Codec,           // a codec not read (`detail`: its tag)
  NeedsParent,     // its hunks refer to a parent and none was named (`detail`: the parent's SHA-1)
  WrongParent,     // the named parent's SHA-1 is not the one wanted (`detail`: the one wanted)
  ParentUnusable,  // the named parent cannot be opened, or has a parent itself (`detail`: why)
};

struct ChdProblem {
  ChdRefusal refusal = ChdRefusal::None;
  std::string detail;
};

struct ChdDisc {
  std::string path;
  int fd = -1;
  uint64_t fileBytes = 0;
  ChdHeader header{};
  std::vector<HunkEntry> map;
  std::vector<MetaEntry> metadata;
  std::vector<ChdTrack> tracks;
  std::unique_ptr<ChdDisc> parent;
  ~ChdDisc();
};

// Opens `path`; `parentPath` (or null) names the parent file its hunks may
// refer to. Result Ok with *disc set, or the reason in *problem.
// withoutParent: a file whose hunks refer to a parent opens without one
// when none is named (for its report; reads of those hunks then fail).
ReadResult OpenChd(const char* path, const char* parentPath, std::unique_ptr<ChdDisc>* disc,
                   ChdProblem* problem, bool withoutParent = false);

// What went wrong reading a hunk.
enum class HunkFault {
  None,
  ReadFailed,   // the file could not be read
  CutShort,     // the hunk lies past the end of the file
  Undecodable,  // its codec refused the bytes
  Crc,          // decoded, but its check does not match
  Parent,       // the parent's hunk failed
};

// One thread's working memory: the codecs and the last hunk read.
struct ChdCursor {
  HunkDecoder decoder;
  std::vector<uint8_t> coded;  // a hunk's bytes from the file
  std::vector<uint8_t> hunk;   // the last hunk decoded
  uint64_t hunkNumber = UINT64_MAX;
  std::unique_ptr<ChdCursor> parent;
};

// Decodes hunk n into out (hunk bytes). false with *fault set.
bool ReadChdHunk(const ChdDisc& disc, ChdCursor* cursor, uint64_t n, uint8_t* out, HunkFault* fault);
// The frame (2352 sector bytes, 96 subcode bytes) number `frame` of the
// data; null with *fault set, or when the frame lies past the data.
const uint8_t* ReadChdFrame(const ChdDisc& disc, ChdCursor* cursor, uint64_t frame, HunkFault* fault);
// The hunk holding a frame of the data.
uint64_t HunkOfFrame(const ChdDisc& disc, uint64_t frame);

// Sector `sector` of a track (0 = the first its frames hold) as a raw
// 2352-byte sector as a CUE/BIN holds it: audio samples little-endian,
// sectors the file keeps without sync and header made whole again. subcode:
// null, or 96 bytes for the frame's subcode. false with *fault set.
bool ReadChdSector(const ChdDisc& disc, ChdCursor* cursor, int track, int sector, uint8_t* raw,
                   uint8_t* subcode, HunkFault* fault);
// The same from the track's frame already at hand.
void FrameToSector(const ChdTrack& track, int sector, const uint8_t* frame, uint8_t* raw);
// The LBA of a track's sector as ReadChdSector numbers them.
int64_t ChdSectorLba(const ChdTrack& track, int sector);

}  // namespace chdread
