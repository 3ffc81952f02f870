// The common result of the readers of other tools' disc images (CUE sheet,
// CloneCD, DiscJuggler, Nero, TOC sheet, MDS/MDF): where each track's sectors
// lie and where the track stands on the disc.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "disc_image.h"
#include "read_result.h"

constexpr int kMaxLayoutTracks = 99;

// Track kinds.
enum : int { kLayoutAudio = 1, kLayoutMode1 = 2, kLayoutMode2 = 4 };

struct LayoutTrack {
  int number;                    // 0-based, equal to its slot
  char filePath[kMaxPathBytes];  // the file holding the track's sectors
  int kind;                      // kLayout*, 0 when unset
  uint32_t sectorSize;           // bytes per sector in filePath: 2048, 2336, 2352, or more with sub-channel
                                 // data (2368, 2448); a TOC sheet may give sizes an image cannot hold (2324)
  uint64_t fileOffset;           // byte offset of the first sector in filePath
  int start;                     // disc sector of the first sector (no 150-sector lead-in)
  int length;                    // sectors stored in the file
  int bigEndianSamples;          // audio: 1 when the samples' bytes are swapped (raw files of TOC sheets)
  int coding;                    // kCoding* of sheet_files.h: 0 sectors as they are, else FLAC, Ogg
                                 // or MP3 (fileOffset then counts bytes of the decoded PCM)
  uint32_t padBytes;             // audio: silence that fills up the last sector of its (only) stretch,
                                 // whose file ends inside it
  int pregapStored;              // audio: sectors right before `start` that files hold with sound in
                                 // them (from the track's INDEX 00 on), kept with kReadKeepGaps: the
                                 // layout's gap pieces of the track
};

// One stretch of a track made of several (a sheet may take a track's data
// from several files, or from several places of one): the fields as in
// LayoutTrack, the sectors in the track's sector size.
struct LayoutPiece {
  std::string filePath;  // "" for silence (audio) that no file holds
  uint64_t fileOffset;
  int64_t sectors;
  int bigEndianSamples;
  int coding;
  uint32_t padBytes = 0;  // silence filling up its last sector: the file (or its audio) ends inside it
};

// What the image will not keep as the sheet has it, for the packer's report.
enum : int {
  kNoteGapKeptWithTrack = 1,  // a gap holding sound runs on in the track before it (`track`: the one before)
  kNoteGapMadeAnew = 2,       // a data gap whose sectors are not empty: the image makes them anew
  kNoteGapDropped = 3,        // a gap holding sound or data that no track can keep
  kNoteHiddenAudio = 4,       // sound before the first track's index 1, dropped as the caller allowed
  kNoteGapStartsTrack = 5,    // a gap holding sound that no audio track before it can take: the
                              // track starts at its INDEX 00
  kNotePartSector = 6,        // an audio file ends inside a sector: filled up with `sectors` bytes of
                              // silence, as CD writers do
  kNoteSheetExtra = 7,        // what a sheet says beyond the sectors (`sectors`: kExtra*), once a kind
};

// What a sheet says of the disc beyond its sectors, which an image or a CHD
// does not hold.
enum : int {
  kExtraCatalog = 1,  // CATALOG: the disc's catalogue number
  kExtraIsrc,         // ISRC: a track's recording code
  kExtraCdText,       // CDTEXTFILE, CD_TEXT: titles and names
  kExtraFlags,        // FLAGS (DCP, 4CH, PRE, SCMS); COPY, PRE_EMPHASIS, FOUR_CHANNEL_AUDIO
  kExtraSubIndex,     // INDEX 02 and later
};
struct DiscLayout;
// Notes a kind of kExtra* once, with the first (0-based) track concerned (-1: the disc's).
void NoteSheetExtra(DiscLayout* layout, int extra, int track);
// The sheet's own word for a kExtra*.
const char* SheetExtraName(int extra);

struct LayoutNote {
  int kind;         // kNote*
  int track;        // 0-based track the note concerns
  int64_t sectors;  // sectors concerned (kNotePartSector: bytes)
};

// Why a reader returned 0, for the caller's message.
enum : int {
  kRefusedUnreadable = 0,  // missing, damaged or not of the format
  kRefusedVersion = 1,     // a version of the format that is not read; refusalDetail names it
  kRefusedSheet = 2,       // a sheet's line or entry that cannot be read; refusalLine/Reason/Name say which
};

// Why a sheet's line or entry was refused (kRefusedSheet).
enum : int {
  kSheetSyntax = 1,   // a keyword's words cannot be read (a time, a number)
  kSheetFileMissing,  // the named file is in none of the sheet's folders
  kSheetFileType,     // a FILE type that is not read (AIFF, ...)
  kSheetAudioFormat,  // audio that is not 44.1 kHz 16-bit stereo PCM, or not of the type named
  kSheetTrackNumber,  // a TRACK number out of sequence, or a 100th track
  kSheetTrackType,    // a TRACK type that is not read
  kSheetNoIndex1,     // a track without INDEX 01
  kSheetPastEnd,      // an INDEX or length past the end of its file
  kSheetBackwards,    // an INDEX earlier than the one before it in the same file
  kSheetPieces,       // a data track with sectors no file holds between its stretches (refusalCount of them)
  kSheetHiddenAudio,  // sound before track 1's INDEX 01 (refusalCount sectors), not dropped unasked
  kSheetGapSound,     // a gap holding sound that the track before cannot keep
  kSheetFileOutside,  // the named file lies outside the sheet's folder, and its name is not beside the sheet
};

// What a reader may do without asking.
enum : int {
  kReadDropHiddenAudio = 1,  // sound before the first track (a hidden track) is dropped and noted
  kReadKeepGaps = 2,         // sound in a stored pregap stays the track's pregap (outputs that hold
                             // one); without it the layout is fitted to an image (FitStoredGaps)
};

struct DiscLayout {
  std::string imagePath;  // the sheet or image that was read
  int trackCount;         // 0..99
  LayoutTrack tracks[kMaxLayoutTracks];
  int refusal;                    // kRefused*, when the reader returned 0
  char refusalDetail[32];         // kRefusedVersion: the version found, as the file states it
  int refusalLine;                // kRefusedSheet: the line (CUE) or statement (TOC), 1-based
  int refusalReason;              // kRefusedSheet: kSheet*
  int refusalTrack;               // kRefusedSheet: the 1-based track concerned, 0 when none
  int64_t refusalCount;           // kSheetPieces: stretches; kSheetHiddenAudio: sectors
  std::string refusalName;        // kRefusedSheet: the word or file concerned
  std::vector<LayoutNote> notes;  // what the image will not keep as the sheet has it
  // Tracks made of several stretches: each such track's stretches in order
  // (the track's own filePath and fileOffset are its first one's, its
  // length their sum). pieceTrack[k] is the 0-based track of pieces[k].
  std::vector<LayoutPiece> pieces;
  std::vector<int> pieceTrack;
  // The stretches of the tracks' kept pregaps (pregapStored), in order;
  // gapPieceTrack[k] is the 0-based track of gapPieces[k].
  std::vector<LayoutPiece> gapPieces;
  std::vector<int> gapPieceTrack;
};

// The stretches of a track: those the layout lists for it, or the one its
// own fields describe.
std::vector<LayoutPiece> TrackPieces(const DiscLayout& layout, int track);
// Sets a track's file fields and length from its stretches (in the track's
// sectors; empty ones left out, neighbours in one file joined) and lists
// them in the layout when there is more than one. 0 when there is none.
int SetTrackPieces(DiscLayout* layout, int track, const std::vector<LayoutPiece>& stretches);
// The stretches of a track's kept pregap (none when pregapStored is 0).
std::vector<LayoutPiece> TrackGapPieces(const DiscLayout& layout, int track);
// Keeps the stretches as the track's pregap, which ends at its start.
void SetTrackGap(DiscLayout* layout, int track, const std::vector<LayoutPiece>& stretches);
// Fits kept pregaps into what an image holds, which has no sound in a gap:
// each runs on at the end of the audio track before it when that one ends
// where the gap begins (every sample kept, the track's INDEX 01 where it
// was), else the track starts at its INDEX 00. Noted either way.
void FitStoredGaps(DiscLayout* layout);

// Decoded PCM of a sheet's FLAC, Ogg or MP3 file (the decoders live with the
// jobs): `bytes` from `from` handed to `sink`. Result: the bytes handed,
// -1 when the file cannot be decoded or the sink refused a piece. Without
// one, a reader counts a coded gap as sound.
using SheetAudioDecoder =
    std::function<int64_t(const std::string& path, int coding, int64_t from, int64_t bytes,
                          const std::function<bool(const uint8_t*, size_t)>& sink)>;

// Records a sheet refusal; result 0, for the reader to return.
int RefuseSheet(DiscLayout* layout, int line, int reason, const std::string& name, int track = 0,
                int64_t count = 0);

// Records a version refusal; result 0, for the reader to return.
int RefuseVersion(DiscLayout* layout, const char* detail);

// The result of a reader that failed after its file was read: the
// version it refused, or damaged contents.
ReadResult RefusalResult(const DiscLayout& layout);
// Clears a layout before a reader fills it.
void ResetLayout(DiscLayout* layout, const char* imagePath);

// ---- CUE sheet
// flags: kRead*. A sheet refused for one of its lines is Damaged, with
// refusal kRefusedSheet and the line, reason and name kept.
ReadResult ReadCueSheet(const char* path, DiscLayout* layout, int flags = 0,
                        const SheetAudioDecoder& decode = nullptr);
ReadResult ParseCueSheet(FILE* sheet, DiscLayout* layout, int flags = 0,
                         const SheetAudioDecoder& decode = nullptr);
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
// Results as ReadCueSheet's.
ReadResult ReadTocSheet(const char* path, DiscLayout* layout, int flags = 0);

// ---- MDS descriptor beside its MDF data file
ReadResult ReadMdsFile(const char* path, DiscLayout* layout);
