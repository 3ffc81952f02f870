// The metadata of a compressed hunks file and the CD's track list it holds:
// the text entries "CHT2" (and the older "CHTR", without gaps) and the binary
// "CHCD" of the oldest files. GD-ROM entries ("CHGD", "CHGT") and files
// without track entries (hard disks, laser discs) are told apart so a caller
// can refuse them by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chd_hunk_map.h"

namespace chdread {

constexpr uint32_t kTagTrack2 = Tag("CHT2");
constexpr uint32_t kTagTrack = Tag("CHTR");
constexpr uint32_t kTagTrackBinary = Tag("CHCD");
constexpr uint32_t kTagGdRom = Tag("CHGD");
constexpr uint32_t kTagGdRomOld = Tag("CHGT");
constexpr int kMaxChdTracks = 99;

// One metadata entry as the file lists it.
struct MetaEntry {
  uint32_t tag;
  uint8_t flags;  // bit 0: counts in the file's overall SHA-1
  uint64_t dataOffset;
  uint32_t length;
};

// Track types, in the binary entry's numbering.
enum ChdTrackType : int {
  kChdMode1 = 0,         // 2048 bytes of user data
  kChdMode1Raw = 1,      // 2352
  kChdMode2 = 2,         // 2336
  kChdMode2Form1 = 3,    // 2048
  kChdMode2Form2 = 4,    // 2324
  kChdMode2FormMix = 5,  // 2336
  kChdMode2Raw = 6,      // 2352
  kChdAudio = 7,         // 2352, samples big-endian
};
enum ChdSubcode : int { kChdSubCooked = 0, kChdSubRaw = 1, kChdSubNone = 2 };

struct ChdTrack {
  int number;           // 1-based
  int type;             // ChdTrackType
  int dataBytes;        // bytes of each frame holding the sector
  int subcode;          // ChdSubcode
  int frames;           // frames the data holds for the track (a stored pregap included)
  int padFrames;        // frames after them up to the next track (to 4 frames in text entries)
  int pregap;           // sectors before index 1
  bool pregapStored;    // the pregap is among `frames` ("V" in PGTYPE)
  int pregapType;       // ChdTrackType of the pregap's sectors
  int postgap;          // sectors after the track that no frame holds
  uint64_t firstFrame;  // the track's first frame in the data
  int64_t discStart;    // LBA of the track's first sector, its pregap's when it has one
};

enum class TrackListStatus { Ok, NotCd, GdRom, Damaged };

// Lists the metadata entries from the header's first on. false when the
// chain leaves the file or runs on without end.
bool ReadMetaEntries(int fd, ReadAt read, uint64_t firstOffset, uint64_t fileBytes,
                     std::vector<MetaEntry>* entries);

// The track list from the entries. *why says what is damaged.
TrackListStatus ReadTrackList(int fd, ReadAt read, const std::vector<MetaEntry>& entries,
                              std::vector<ChdTrack>* tracks, std::string* why);

// The bytes of user data of a track type, 0 for an unknown one.
int TrackTypeBytes(int type);
// The name the text entries use ("MODE1_RAW", "AUDIO", ...).
const char* TrackTypeName(int type);

}  // namespace chdread
