// The messages the conversion drivers show: every text in Japanese and in
// English, with its title, icon and buttons. The texts are the program's own
// and are kept exactly, odd spellings included.
#pragma once

#include <string>

#include "message_box.h"

enum class MessageId {
  CannotOpen, CannotCreate, WriteFailed, CannotOpenMp3, CannotOpenCue, CannotOpenImage, CannotCreateTemp,
  CannotOpenCcd, CannotOpenCdi, CannotOpenNrg, NoDataTrack, RawTrack, UnknownTrack, AudioTrack,
  UnknownCompression, TrackSeekFailed, CannotAddIso, CannotAddWav, CannotAddMp3,
  RenameTargetExists, RenameSourceMissing, RenameOtherDevice, RenameOther,
  NoOverwriteMultipleData, NoOverwriteAudioCd, NoOverwriteCdExtra, NoOverwrite2336, NoOverwriteOtherDrive,
  Overwrite, StopConversion,
  // Added where the program did not yet say what happened.
  TrackDataBad, TrackShort, FilesSkipped, TracksLeftOut, CannotFind, PaddedTail, SystemAreaNotKept,
  NoOverwriteSystemArea, NoOverwritePadded,
  OverlappingTracks,
  CannotOpenToc, CannotOpenMds, UnknownDiscVersion, TooManyDiscTracks, UnsupportedSectorSize,
  AudioNotPcm, NotEnoughSpace, DatUnreadable, AudioMissing,
  RawTrackUncompressed, NoOverwriteCompressed, EmptyTrack,
  // A sheet's line that cannot be read, and what an image keeps otherwise than the sheet.
  SheetSyntax, SheetFileMissing, SheetFileType, SheetAudioFormat, SheetTrackNumber, SheetTrackType,
  SheetNoIndex1, SheetPastEnd, SheetBackwards, SheetPieces, SheetGapSound, HiddenAudio,
  GapKeptWithTrack, GapMadeAnew, GapDropped, GraphicsNotKept,
  MountUsage, MountNotFolder, MountNoFuse, MountFailed, MountSectorUnreadable, MountImageChanged,
  LeftoverTemporary, OutputAppeared, UnquotableName, TrackTableFaulty, InputIsOutput,
  SourceSectorsMissing, SourceSectorsUnreadable,
  Mode1AsBlocks, Mode1KeptRaw,
  GapWrittenEmpty, GraphicsNotWritten, HiddenAudioNotWritten,
  // The track list editor, and where a run's files went.
  NotAudioFile, DiscardTrackEdits, OutputWritten, OutputsInFolder, OutputFolder,
  Count
};

enum class MessageKind { Error, Report, Warning, Question };

struct CatalogueEntry {
  MessageId id;
  const char* operation;  // the ProgressWindow operation that shows it
  MessageKind kind;
  const char* japanese;   // printf-style: %s, %d, %.2d
  const char* english;
};

const CatalogueEntry& CatalogueEntryOf(MessageId id);

// The box for a message: title and icon by kind and language (the
// no-data-track report shows the error icon in English), the text formatted
// with the arguments.
MessageRequest BuildMessage(MessageId id, bool japanese, const std::string& text);
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The box for a message of the catalogue, its text (in the language asked)
// formatted with the arguments that follow.
MessageRequest CatalogueMessage(MessageId id, bool japanese, ...);
