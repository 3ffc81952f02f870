// The files a disc sheet (CUE, TOC) names: where they lie and how their
// bytes hold the track's sectors or samples.
#pragma once

#include <cstdint>
#include <string>

#include "disc_layout.h"

// The file a sheet names, looked up in the sheet's folder and below only
// (never in the current folder): a relative name, also in a sub-folder and
// with "\" or "/" separators, from the sheet's folder; then its last
// component beside the sheet (a Windows path from the ripping machine). A
// name whose folders lie outside the sheet's (an absolute name, or one that
// climbs above it with "..") is tried by its last component only. Each
// component matches without regard to ASCII case. A name that is not valid
// UTF-8 is read as Shift-JIS (a 0x5C trail byte is no separator) and looked
// up as written, then as UTF-8. "" when none is found; *outside (if given)
// then says whether the name pointed outside the sheet's folder.
std::string FindSheetFile(const std::string& name, const char* sheetPath, bool* outside = nullptr);

// How a file of a sheet holds its data.
enum : int {
  kCodingRaw = 0,   // sectors or little-endian samples as they are
  kCodingFlac = 1,  // FLAC (recognised by its signature, also when the sheet says WAVE)
  kCodingMp3 = 2,   // MPEG audio
  kCodingOgg = 3,   // Ogg Vorbis (recognised by its signature, also when the sheet says WAVE)
};

struct SheetFileData {
  int coding;          // kCoding*
  int bigEndian;       // raw samples with their bytes swapped (MOTOROLA, TOC raw audio)
  int64_t dataOffset;  // first byte of the sectors or samples (coded audio: of the decoded PCM, 0)
  int64_t dataBytes;   // bytes of sectors or samples (coded audio: of the decoded PCM; an MP3's
                       // last sector filled up with silence)
};

// Reads what a CUE FILE type (upper case) says the file is. Result 1, or 0
// with *reason kSheetFileType (a type not read), kSheetAudioFormat (audio
// that is not 44.1 kHz 16-bit stereo PCM, or MPEG audio without a frame) or
// kSheetFileMissing (unreadable).
int ProbeSheetFile(const std::string& path, const std::string& type, SheetFileData* data, int* reason);

// The PCM data of a RIFF WAV file: 44.1 kHz, 16 bits, 2 channels, plain or
// WAVE_FORMAT_EXTENSIBLE, chunks in any order. Result 1, or 0 with *reason.
int ProbeSheetWav(const std::string& path, SheetFileData* data, int* reason);

struct LayoutTrack;
// 1 when `sectors` of the track's kind at `byte` of the file hold nothing:
// silence, or data sectors whose subheader and user data are zero (their
// sync, header and error codes are made anew).
int SectorsEmpty(const std::string& path, int64_t byte, int64_t sectors, const LayoutTrack& track);

// A pregap a sheet stores in a file.
struct StoredGap {
  int track;         // 0-based track whose pregap it is
  std::string path;  // its file
  int64_t byte;      // first byte of its sectors in the file
  int64_t sectors;
  int coding;  // kCoding* of its file (FLAC, Ogg, MP3: `byte` counts decoded PCM)
  int line;    // the sheet's line or statement, for a refusal
};

// 1 when a coded (FLAC, Ogg, MP3) stretch decodes to silence: every sample
// zero. Without a decoder, or when it cannot be decoded, 0.
int CodedSilent(const SheetAudioDecoder& decode, const std::string& path, int coding, int64_t byte,
                int64_t bytes);

// What becomes of a stored pregap: nothing when it is empty (silence, data
// sectors with zero subheader and user data: made anew alike); a data gap
// that is not empty is noted (made anew); sound before track 1 is refused
// unless flags allow dropping it; sound before a later audio track is kept
// as its pregap (*sound set: the caller keeps its stretches). A coded gap is
// judged by decoding it with `decode`. Result 1, or 0 with the layout's
// refusal set.
int PlaceStoredGap(DiscLayout* layout, int flags, const StoredGap& gap, bool* sound,
                   const SheetAudioDecoder& decode = nullptr);
