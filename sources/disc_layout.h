// The common result of the readers of other tools' disc images (CUE sheet,
// CloneCD, DiscJuggler, Nero, TOC sheet, MDS/MDF): where each track's sectors
// lie and where the track stands on the disc.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "disc_image.h"
#include "read_result.h"

constexpr int kMaxLayoutTracks = 99;

// Track kinds.
enum : int { kLayoutAudio = 1, kLayoutMode1 = 2, kLayoutMode2 = 4 };

struct LayoutTrack {
  int number;                      // 0-based, equal to its slot
  char filePath[kMaxPathBytes];    // the file holding the track's sectors
  int kind;                        // kLayout*, 0 when unset
  uint32_t sectorSize;             // bytes per sector in filePath: 2048, 2336, 2352, or more with sub-channel
                                   // data (2368, 2448); a TOC sheet may give sizes an image cannot hold (2324)
  uint64_t fileOffset;             // byte offset of the first sector in filePath
  int start;                       // disc sector of the first sector (no 150-sector lead-in)
  int length;                      // sectors stored in the file
  int bigEndianSamples;            // audio: 1 when the samples' bytes are swapped (raw files of TOC sheets)
};

// Why a reader returned 0, for the caller's message.
enum : int {
  kRefusedUnreadable = 0,  // missing, damaged or not of the format
  kRefusedVersion = 1,     // a version of the format that is not read; refusalDetail names it
};

struct DiscLayout {
  std::string imagePath;           // the sheet or image that was read
  int trackCount;                  // 0..99
  LayoutTrack tracks[kMaxLayoutTracks];
  int refusal;                     // kRefused*, when the reader returned 0
  char refusalDetail[32];          // kRefusedVersion: the version found, as the file states it
};

// Records a version refusal; result 0, for the reader to return.
int RefuseVersion(DiscLayout* layout, const char* detail);

// The result of a reader that failed after its file was read: the
// version it refused, or damaged contents.
ReadResult RefusalResult(const DiscLayout& layout);
// Clears a layout before a reader fills it.
void ResetLayout(DiscLayout* layout, const char* imagePath);

// ---- CUE sheet
int ReadCueSheet(const char* path, DiscLayout* layout);
int ParseCueSheet(FILE* sheet, DiscLayout* layout);
// The words of the next line that has any (0 at the end of the sheet).
int ReadCueLine(FILE* sheet, std::vector<std::string>* words);
int SplitCueLine(const char* line, std::vector<std::string>* words);

// ---- CloneCD control file
ReadResult ReadCloneCdFile(const char* path, DiscLayout* layout);

// ---- DiscJuggler: files of the 3.5 and later descriptor, else layouts 5 down to 1
ReadResult ReadCdiFile(const char* path, DiscLayout* layout);
int ReadCdiLayout(const char* path, DiscLayout* layout, int n);

// ---- Nero
ReadResult ReadNrgFile(const char* path, DiscLayout* layout);
// 1 when the first chunk of the chain is "TINF" (a track-at-once image).
int NrgStartsWithTinf(const char* path);

// ---- TOC sheet (the disc description of a disc-at-once writer)
int ReadTocSheet(const char* path, DiscLayout* layout);

// ---- MDS descriptor beside its MDF data file
ReadResult ReadMdsFile(const char* path, DiscLayout* layout);
