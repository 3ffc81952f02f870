// A job: one conversion of one file of the run (extract an image's tracks,
// pack track files or another tool's disc image, convert in place, edit an
// image's tracks, wrap an MP3 file). It reads its options from a plain flags
// word and the output-folder settings, reaches the person only through its
// JobHost, and never ends the process: a failure that ends the whole run
// throws RunEnded, which the dispatcher turns into the run's end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "conversion_options.h"
#include "conversion_settings.h"
#include "job_host.h"
#include "message_catalogue.h"
#include "termination.h"
#include "track_sectors.h"

struct DiscImage;
struct DiscLayout;
struct LayoutTrack;
class OutputFile;

// Thrown where a failure ends the whole run (the files after it are not
// processed). Temporary outputs are removed on the way out by their owners;
// the dispatcher names the files left and the run ends with status 1.
struct RunEnded {};

class Job {
 public:
  Job(JobHost* host, uint32_t options, ConversionSettings* settings);

  uint32_t Options;              // the options word of this file
  ConversionSettings* Settings;  // output folders and suffixes
  int IsJapanese;
  std::string MessageText;       // the last message shown

  // ---- the jobs; false when the file failed (each failure already told)
  bool ConvertImageToTracks(const std::string& imagePath);
  bool ConvertTrackFilesToImage(const std::string& trackFilePath);
  bool ConvertDiscImageToImage(const std::string& discImagePath);
  bool EditImageTracks(const std::string& imagePath);
  bool WrapMp3File(const std::string& mp3Path);
  bool ConvertImageToCueBin(const std::string& imagePath);
  // Reads and checks everything of the image and reports each track's
  // figures and each fault as report lines; false when a fault was found
  // (or, with DAT files, no game matched).
  bool VerifyImage(const std::string& imagePath);
  const class DatCatalogue* Dats = nullptr;  // the DAT files given so far, for VerifyImage

  // Where extracting writes the track: folder, image name, track number, suffix.
  std::string TrackOutputName(const DiscImage* image, int trackIndex) const;

  // Ends the run: the files after this one are not processed.
  [[noreturn]] static void EndRun();

  // ---- progress
  void ShowFileName(const std::string& path) { host_->ShowFileName(path); }
  void ShowTrackCounter(int number, int count) { host_->ShowTrackCounter(number, count); }
  void ShowBlockCounter(int64_t done, int64_t total) { host_->ShowBlockCounter(done, total); }
  void SetProgressMaximum(int64_t maximum);  // any 64-bit count of units
  void SetProgressPosition(int64_t position);
  void AdvanceProgress(int64_t units) { SetProgressPosition(progressPosition_ + units); }
  int64_t ProgressPosition() const { return progressPosition_; }
  void ShowProgressWindow() { host_->ShowProgress(); }
  void HideProgressWindow() { host_->HideProgress(); }
  void SetConverting(bool writing) { host_->SetWriting(writing); }
  // A termination signal stops the job without a question.
  bool PumpAndPoll() { return TerminationRequested() || host_->StopConfirmed(); }

  // ---- the message catalogue
  void ShowCannotOpen(const std::string& path);
  void ShowCannotCreate(const std::string& path);
  void ShowWriteFailed(const std::string& path);
  void ShowCannotOpenMp3(const std::string& path);
  void ShowCannotOpenCue(const std::string& path);
  void ShowCannotOpenImage(const std::string& path);
  void ShowCannotCreateTemp(const std::string& path);
  void ShowCannotOpenCcd(const std::string& path);
  void ShowCannotOpenCdi(const std::string& path);
  void ShowCannotOpenNrg(const std::string& path);
  void ShowCannotOpenToc(const std::string& path);
  void ShowCannotOpenMds(const std::string& path);
  void ShowUnknownDiscVersion(const std::string& path, const std::string& version);
  void ShowTooManyDiscTracks(const std::string& path, int tracks);
  void ShowUnsupportedSectorSize(const std::string& path, int trackNumber, int sectorSize);
  void ShowNoDataTrack(const std::string& path);
  int AskRawTrack(const std::string& imagePath, int trackNumber, int blockSize);
  void ShowUnknownTrack(const std::string& imagePath, int trackNumber);
  void ShowAudioTrack(const std::string& imagePath, int trackNumber);
  void ShowUnknownCompression(const std::string& imagePath, int trackNumber);
  void ShowTrackSeekFailed(const std::string& imagePath, int trackNumber);
  void ShowCannotAddIso(const std::string& path);
  void ShowCannotAddWav(const std::string& path);
  void ShowCannotAddMp3(const std::string& path);
  void ShowRenameFailed(int errorCode, const std::string& fromPath, const std::string& toPath);
  void ShowNoOverwriteMultipleData();
  void ShowNoOverwriteAudioCd();
  void ShowNoOverwriteCdExtra();
  void ShowNoOverwrite2336();
  void ShowNoOverwriteOtherDrive();
  void ShowNoOverwriteSystemArea();
  void ShowNoOverwritePadded();
  void ShowCannotDescribe(const std::string& imagePath);
  void ShowTrackDataBad(const std::string& imagePath, int trackNumber, int64_t block);
  void ShowTrackShort(const std::string& imagePath, int trackNumber, int64_t missingBlocks);
  void ShowFilesSkipped(const std::vector<std::string>& paths);
  void ShowTracksLeftOut(const std::vector<std::string>& paths);
  void ShowCannotFind(const std::string& path);
  void ShowPaddedTail(const std::string& path, int bytes);
  void ShowSystemAreaNotKept(const std::string& path);
  void ShowOverlappingTracks(const DiscImage* image, int first, int second);
  void ShowAudioNotPcm(const std::string& imagePath, int trackNumber, const std::string& wavPath);
  void ShowAudioMissing(const std::string& imagePath, int trackNumber, const std::string& wavPath);
  void ShowNotEnoughSpace(const std::string& path, int64_t needed, int64_t free);
  void ShowRawTrackUncompressed(const std::string& path, int trackNumber);
  void ShowNoOverwriteCompressed();
  // After OutputFile::Create: names the unfinished file a killed run left
  // beside the output, if there is one.
  void ShowLeftover(const OutputFile& out);
  // After OutputFile::Commit failed: what happened (a full disk, the name
  // taken meanwhile by another program).
  void ShowCommitFailed(const OutputFile& out);
  void ShowUnquotableName(const std::string& path, const std::string& character);
  // True when the folder's file system has `bytes` free (or cannot tell);
  // otherwise the message names `path` and the figures.
  bool SpaceFor(const std::string& folder, int64_t bytes, const std::string& path);
  int AskOverwrite(const std::string& path);

 private:
  // ---- extracting an image's tracks
  int OutputBlockSize(const DiscImage* image, int trackIndex) const;
  bool WriteRunBlocks(FILE* file, const struct BlockRun& run, int outputSize, int offset);
  // Converts the current stream into out; moves the reader to the next
  // stream. Every failure is reported here (a confirmed stop silently).
  enum class TrackOutcome { Done, Declined, Stopped, Failed };
  TrackOutcome ConvertTrack(DiscImage* image, OutputFile* out);
  void ReportIncompleteTrack(DiscImage* image);

  // ---- CUE/BIN: the sectors of the current stream (the reader then moves
  // on to the next) and of an audio track from its WAV file, each after the
  // `gap` sectors before the track
  TrackSectors EmitDataTrackSectors(DiscImage* image, int gap, SectorSink* sink);
  TrackSectors EmitAudioTrackSectors(const struct TrackRecord& t, int gap, SectorSink* sink);
  bool ReportTrackSectors(const DiscImage* image, const struct TrackRecord& t, const TrackSectors& sectors,
                          const std::string& outPath);

  // ---- packing
  // How the run stores data tracks (Settings, or none without settings).
  PackCompression Compression() const;
  // Gives every data stream of 2048-byte blocks the run's coding; with the
  // verbose option on, says which raw tracks stay uncompressed.
  void ChooseStreamCodings(DiscImage* image);
  // Packs the current stream's blocks from blocksDone on, read from source
  // at its position (a cut-short last block completed with zeros), as a
  // compressed stream. progressPerBlock: progress units of one block.
  // Result: true when the stream is complete; a failure is reported (a
  // confirmed stop silently).
  bool CompressDataTrack(DiscImage* image, FILE* source, const std::string& sourcePath, int64_t progressPerBlock);
  // Copies the current stream's source file into the image; moves on to the
  // next stream. Result: its blocks, 0 on failure or a confirmed stop.
  int64_t CopyDataTrack(DiscImage* image);
  void CollectTrackFiles(DiscImage* image, const std::string& path);
  // Tells the user about bytes of the data tracks the image cannot keep.
  void ReportBytesNotKept(const DiscImage* image);
  // Refuses (with a message naming them) a list whose tracks would overlap.
  bool CheckTrackAddresses(const DiscImage* image);
  // In-place conversion of the single data track file: true when it can be done.
  bool InPlacePossible(const DiscImage* image, const std::string& sourcePath);
  bool InPlaceRenamePossible(const std::string& sourcePath, const std::string& imagePath);
  bool ConvertInPlace(DiscImage* image, const std::string& sourcePath);
  // Disc images of other tools.
  void BuildLayoutImage(const DiscLayout* layout, DiscImage* image, std::string* imagePath);
  int64_t CopyLayoutDataTrack(LayoutTrack* track, DiscImage* image);
  // Writes the audio track as a PCM WAV file into wav; failures reported.
  bool ExtractAudioTrack(LayoutTrack* track, OutputFile* wav);

  // ---- audio files beside an image, as PlanAudioPlacement decided: an MP3
  // wrapped, a WAV from another folder copied, each under its final name
  // only when complete. On a failure or a confirmed stop the files placed so
  // far are removed and the result is false; *placed lists the files made.
  bool CopyAudioFile(DiscImage* image, int k, OutputFile* out);
  bool PlaceAudioFiles(DiscImage* image, std::vector<std::string>* placed);
  int64_t AudioBytesToPlace(const DiscImage* image) const;
  // Wraps `source` into `out`, created for `target`; the caller commits it.
  // A failure or a confirmed stop is reported (a stop silently) and gives false.
  bool WrapMp3(const std::string& source, const std::string& target, OutputFile* out);

  // ---- editing
  enum class CopyResult { Done, Stopped, WriteFailed };
  CopyResult CopyIntoTemporary(DiscImage* image, FILE* temp, int64_t size, const std::string& imagePath);
  bool RewriteImageHeader(DiscImage* image, const std::string& imagePath);

  // ---- new image files
  // Makes the sub folder per source a new image goes to, when the options
  // ask for one (one level); a failure shows when the image is written.
  void MakeImageFolder(const std::string& folder);
  // The final header of a new image, written into its temporary file, which
  // then takes the image's name (replacing an existing image only when
  // `replace`). A failure is reported and the temporary file removed.
  bool FinishImageFile(DiscImage* image, OutputFile* file, bool replace);
  // Checks that the `bytes` the run will write fit, asks before replacing an
  // existing image (a refusal ends the run) and creates the new one under a
  // temporary name; a failure is reported.
  bool CreateImageFile(DiscImage* image, const std::string& out, int64_t bytes, OutputFile* file, bool* replace);
  // Appends `bytes` of the descriptor `in` from `offset` to `out`, by the
  // kernel, in groups of 16 MiB; after each group `progress` is told the
  // bytes copied so far and the stop is polled. *copied gets the bytes
  // copied (fewer when `in` ends first).
  CopyResult AppendDirect(int in, int64_t offset, int64_t bytes, FILE* out, int64_t* copied,
                          const std::function<void(int64_t)>& progress);

  int Show(MessageId id, const std::string& japanese, const std::string& english);
  int ShowTrackMessage(MessageId id, const std::string& imagePath, int trackNumber);

  JobHost* host_;
  int64_t progressMaximum_ = 100;
  int64_t progressPosition_ = 0;
};
