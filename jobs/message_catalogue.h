// The messages the conversion drivers show: every text in Japanese and in
// English, with its title, icon and buttons. The texts are the program's own
// and are kept exactly, odd spellings included.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "chunk_fault.h"
#include "message_request.h"

enum class MessageId {
  CannotOpen,
  CannotCreate,
  WriteFailed,
  CannotOpenMp3,
  CannotOpenCue,
  CannotOpenImage,
  CannotCreateTemp,
  CannotOpenCcd,
  CannotOpenCdi,
  CannotOpenNrg,
  NoDataTrack,
  RawTrack,
  UnknownTrack,
  AudioTrack,
  UnknownCompression,
  TrackSeekFailed,
  CannotAddIso,
  CannotAddWav,
  CannotAddMp3,
  RenameTargetExists,
  RenameSourceMissing,
  RenameOtherDevice,
  RenameOther,
  NoOverwriteMultipleData,
  NoOverwriteAudioCd,
  NoOverwriteCdExtra,
  NoOverwrite2336,
  NoOverwriteOtherDrive,
  Overwrite,
  StopConversion,
  // Added where the program did not yet say what happened.
  TrackDataBad,
  TrackShort,
  FilesSkipped,
  TracksLeftOut,
  CannotFind,
  PaddedTail,
  SystemAreaNotKept,
  NoOverwriteSystemArea,
  NoOverwritePadded,
  OverlappingTracks,
  CannotOpenToc,
  CannotOpenMds,
  UnknownDiscVersion,
  TooManyDiscTracks,
  UnsupportedSectorSize,
  AudioNotPcm,
  NotEnoughSpace,
  DatUnreadable,
  AudioMissing,
  RawTrackUncompressed,
  NoOverwriteCompressed,
  EmptyTrack,
  // A sheet's line that cannot be read, and what an image keeps otherwise than the sheet.
  SheetSyntax,
  SheetFileMissing,
  SheetFileOutside,
  SheetFileType,
  SheetAudioFormat,
  SheetTrackNumber,
  SheetTrackType,
  SheetNoIndex1,
  SheetPastEnd,
  SheetBackwards,
  SheetPieces,
  SheetGapSound,
  HiddenAudio,
  GapKeptWithTrack,
  GapMadeAnew,
  GapDropped,
  GraphicsNotKept,
  MountUsage,
  MountNotFolder,
  MountNoFuse,
  MountFailed,
  MountSectorUnreadable,
  MountBlockDamaged,
  MountImageChanged,
  MountHidesInput,
  MountNotEmpty,
  MountInUse,
  MountStale,
  NotOurMount,
  AudioCutWhileRead,
  LeftoverTemporary,
  OutputAppeared,
  UnquotableName,
  TrackTableFaulty,
  InputIsOutput,
  SourceSectorsMissing,
  SourceSectorsUnreadable,
  Mode1AsBlocks,
  Mode1KeptRaw,
  GapWrittenEmpty,
  GraphicsNotWritten,
  HiddenAudioNotWritten,
  GapStartsTrack,
  PartSectorFilled,
  SheetExtraNotKept,
  SheetExtraNotWritten,
  SubChannelNotKept,
  SubChannelNotWritten,
  // The track list editor, and where a run's files went.
  NotAudioFile,
  DiscardTrackEdits,
  OutputWritten,
  OutputsInFolder,
  OutputFolder,
  NothingWritten,
  SheetNotOurs,
  OverwriteSet,
  CannotDescribe,
  NoOverwriteNotSource,
  ReportCannotOpen,
  NotVziFile,
  RawTrackDeclined,
  WriteFailedBecause,
  OverwriteDeclined,
  SystemAreaNotRebuilt,
  Mode1AsBlocksAfterSystemArea,
  HiddenAudioDeclined,
  // The windows' own refusals.
  NoOutputFolder,
  RegistrationFailed,
  EditNoDataMove,
  EditNoDataDelete,
  EditNoDataAdd,
  CannotAddTrack,
  NotATrackFile,
  TrackListFull,
  // Lines of a report or of the terminal (MessageKind::Line).
  RunSummary,
  RunSummaryOne,
  TableOverlap,
  TableOutOfOrder,
  TableImpossibleLength,
  TableNoSystemArea,
  TableEmptyTrack,
  VerifyHeadTrack,
  VerifyHeadMode,
  VerifyHeadSectors,
  VerifyNotImage,
  VerifyUnknownTrack,
  VerifyEdc,
  VerifyEcc,
  VerifyShort,
  VerifyDamaged,
  VerifySeek,
  VerifyAudioBad,
  VerifyAudioMissing,
  VerifyAudioShort,
  VerifyAudioCut,
  VerifyMp3WithinFrame,
  VerifyStopped,
  VerifyGame,
  VerifyNoGame,
  VerifyTrackUnmatched,
  VerifyClosing,
  VerifyClosingOne,
  // a CHD file: its hunks, its SHA-1s, the forms not read
  ChdHunkCrc,
  ChdHunkUndecodable,
  ChdHunkCutShort,
  ChdHunkUnreadable,
  ChdHunkParent,
  ChdDataSha1,
  ChdOverallSha1,
  ChdVersion,
  ChdDamaged,
  ChdNotCd,
  ChdGdRom,
  ChdCodec,
  ChdNeedsParent,
  ChdWrongParent,
  ChdParentUnusable,
  // The front ends' own texts (MessageKind::Line).
  TrackListHeading,
  TrackListName,
  TrackListType,
  TrackListStart,
  TrackListEnd,
  TrackListOutput,
  Usage,
  UnknownOption,
  DisplayNotAnswering,
  WindowsNotShown,
  SettingsNeedDisplay,
  SettingsDisplayRefused,
  // Runs over many files: folders, files at a time, what each file came to.
  FolderHasNoImages,
  BadJobCount,
  BatchProgressLine,
  FileEndedDone,
  FileEndedSkipped,
  FileEndedFailed,
  FileStopped,
  OutputComplete,
  WrittenMissing,
  WrittenSize,
  WrittenUnreadable,
  WrittenSourceUnreadable,
  WrittenDiffers,
  WrittenSheetDiffers,
  SourceKept,
  SourceRemoved,
  PlaylistNotOurs,
  Count
};

// Line: a line of a report or of the terminal, never a box of its own.
enum class MessageKind { Error, Report, Warning, Question, Line };

struct CatalogueEntry {
  MessageId id;
  MessageKind kind;
  const char* japanese;  // printf-style: %s, %d, %.2d
  const char* english;
};

const CatalogueEntry& CatalogueEntryOf(MessageId id);

// The box for a message: title and icon by kind and language (the
// no-data-track report shows the error icon in English), the text formatted
// with the arguments.
MessageRequest BuildMessage(MessageId id, bool japanese, const std::string& text);
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// An argument of a catalogue text: a string or an integer. The text's
// conversion decides how it is shown (%s, %d, %.2d, %lld), so an integer of
// any width fits any integer conversion and no argument is read as what it
// is not.
struct TextValue {
  TextValue(const std::string& s) : isText(true), text(s) {}
  TextValue(const char* s) : isText(true), text(s ? s : "") {}
  template <typename T>
  requires std::is_integral_v<T> TextValue(T n) : number(static_cast<long long>(n)) {}
  bool isText = false;
  bool shownLines = false;  // lines already made safe to show (OneLineEach): kept as they are
  std::string text;
  long long number = 0;
};

// A catalogue text with its arguments put in place; an argument missing
// shows as nothing.
std::string FormatCatalogueText(const char* format, const std::vector<TextValue>& args);

// The text of message `id` in the language asked, formatted with `args`
// (strings and integers, as the text names them).
template <typename... Args>
std::string CatalogueText(MessageId id, bool japanese, const Args&... args) {
  const CatalogueEntry& e = CatalogueEntryOf(id);
  return FormatCatalogueText(japanese ? e.japanese : e.english, {TextValue(args)...});
}
// The box for message `id`: its text formatted with `args`, title, icon and
// buttons by its kind.
template <typename... Args>
MessageRequest CatalogueMessage(MessageId id, bool japanese, const Args&... args) {
  return BuildMessage(id, japanese, CatalogueText(id, japanese, args...));
}
// Why a system call failed (an errno value), in the language asked: the
// common reasons of a failed write in words of our own, others as the
// system says them.
std::string SystemErrorText(int error, bool japanese);
// Why a chunk of a compressed track is damaged, as the messages that name
// the damage say it (TrackDataBad, VerifyDamaged, MountBlockDamaged).
const char* ChunkFaultText(ChunkFault fault, bool japanese);
// The paths one a line, for the texts that list files, each shown with its
// controls escaped.
TextValue OneLineEach(const std::vector<std::string>& paths);
