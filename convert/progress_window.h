// TForm2: the conversion progress window and host of the conversion drivers.
// Drivers run on the GUI thread and keep the window alive themselves: after
// each group of work they refresh the display, pump the event queue once and
// poll the cancel request. Without a display the window stays hidden and the
// progress goes to standard error, and Ctrl-C plays the Cancel button.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "conversion_settings.h"
#include "message_catalogue.h"

struct DiscImage;
class TForm4;
class QLabel;
class QProgressBar;
class QPushButton;
class SettingsFile;

// ConversionFlags bits.
enum : uint32_t {
  CF_VERBOSE = 0x0001,
  CF_NO_XA_WARNING = 0x0002,
  CF_SHOW_INFO = 0x0004,
  CF_WRAP_MP3 = 0x0008,
  CF_BLOCK_2048 = 0x0010,
  CF_BLOCK_2336 = 0x0020,
  CF_BLOCK_2352 = 0x0040,
  CF_MANUAL_SETUP = 0x0100,
  CF_EDIT_TRACKS = 0x0200,
  CF_OVERWRITE = 0x0400,
  CF_MP3 = 0x2000,
};

class TForm2 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);

  // ---- controls
  QProgressBar* PB;
  QLabel* Label3;
  QLabel* filename_view;
  QLabel* Label2;
  QLabel* track_view;
  QLabel* Label1;
  QLabel* block_view;
  QPushButton* Button1;

  // ---- fields
  bool CancelRequested = false;  // set by Button1 (or Ctrl-C), cleared when the stop is declined
  bool Converting = false;       // a driver is writing output: closing asks first
  int IsJapanese = 0;
  std::string MessageText;       // the last message shown
  uint32_t Options = 0;          // ConversionFlags of the current file
  ConversionSettings* Settings = nullptr;  // the settings window
  TForm4* TrackEditor = nullptr;           // the track list editor
  // Makes the track list editor when a run first needs it and TrackEditor is
  // not set: most runs never show it, and building it costs start-up time.
  std::function<TForm4*()> CreateTrackEditor;
  TForm4* Editor();

  void ApplyLanguage();

  // ---- display (drivers call these while CF_VERBOSE is set)
  void ShowFileName(const std::string& path);
  void ShowTrackCounter(int number, int count);
  void ShowBlockCounter(int64_t done, int64_t total);
  void SetProgressMaximum(int64_t maximum);  // any 64-bit count of units
  void SetProgressPosition(int64_t position);
  void AdvanceProgress(int64_t units) { SetProgressPosition(progressPosition_ + units); }
  int64_t ProgressPosition() const { return progressPosition_; }
  void ShowProgressWindow();
  void HideProgressWindow();

  // The end of a group of work: pump events once, then poll the cancel
  // request. Result true when the user confirmed the stop.
  bool PumpAndPoll();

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
  void ShowCannotDescribe(const std::string& imagePath);
  int AskOverwrite(const std::string& path);
  int AskStopConversion();

  // ---- drivers, one file each
  void ConvertImageToTracks(const std::string& imagePath);
  std::string TrackOutputName(const DiscImage* image, int trackIndex) const;
  // Converts the current stream into file; moves the reader to the next
  // stream. Result: the blocks handed out, 0 when not converted completely.
  int64_t ConvertTrack(DiscImage* image, FILE* file);
  void WrapMp3(const std::string& source, const std::string& target);
  // Copies the current stream's source file into the image; moves on to the
  // next stream. Result: its blocks, 0 on failure or a confirmed stop.
  int64_t CopyDataTrack(DiscImage* image);
  // In-place conversion of the single data track file: 1 when it can be done.
  bool InPlacePossible(const DiscImage* image, const std::string& sourcePath);
  void ConvertInPlace(DiscImage* image, const std::string& sourcePath);
  // Disc images of other tools.
  void BuildLayoutImage(const struct DiscLayout* layout, DiscImage* image, std::string* imagePath);
  int64_t CopyLayoutDataTrack(struct LayoutTrack* track, DiscImage* image);
  int64_t ExtractAudioTrack(struct LayoutTrack* track, const std::string& wavPath);
  // Audio tracks beside the image: an MP3 wrapped, a WAV from another folder copied.
  void WrapMp3Track(DiscImage* image, int k);
  void CopyAudioFile(DiscImage* image, int k);
  void PlaceAudioFiles(DiscImage* image);
  int64_t AudioBytesToPlace(const DiscImage* image) const;
  void ConvertTrackFilesToImage(const std::string& trackFilePath);
  void ConvertDiscImageToImage(const std::string& discImagePath);
  void EditImageTracks(const std::string& imagePath);
  void WrapMp3File(const std::string& mp3Path);

  // Makes Ctrl-C play the Cancel button (terminal front end).
  static void InstallInterruptHandler();

 protected:
  void closeEvent(class QCloseEvent* event) override;  // FormCloseQuery
  void changeEvent(class QEvent* event) override;      // minimise minimises the application

 private slots:
  void Button1Click();

 private:
  int Show(MessageId id, const std::string& japanese, const std::string& english);
  int ShowTrackMessage(MessageId id, const std::string& imagePath, int trackNumber);
  [[noreturn]] void EndWithWriteFailure(const std::string& name);
  // The final header of a new image, written under `temp`, which then takes
  // the name `out` in one step. Any failure is reported, the temporary file
  // deleted, and the run ends with status 1.
  void FinishImageFile(DiscImage* image, FILE* file, const std::string& temp, const std::string& out);
  // Asks before replacing an existing image and creates the new one under
  // its temporary name (`out` + ".new"); a refusal or failure ends the run.
  FILE* CreateImageFile(DiscImage* image, const std::string& out, std::string* temp);
  enum class CopyResult { Done, Stopped, WriteFailed };
  // Appends `bytes` of the descriptor `in` from `offset` to `out`, by the
  // kernel, in groups of 16 MiB; after each group `progress` is told the
  // bytes copied so far and the cancel request is polled. *copied gets the
  // bytes copied (fewer when `in` ends first).
  CopyResult AppendDirect(int in, int64_t offset, int64_t bytes, FILE* out, int64_t* copied,
                          const std::function<void(int64_t)>& progress);
  CopyResult CopyIntoTemporary(DiscImage* image, FILE* temp, int64_t size, const std::string& imagePath);
  int OutputBlockSize(const DiscImage* image, int trackIndex) const;
  bool WriteRunBlocks(FILE* file, const struct BlockRun& run, int outputSize, int offset);
  void RefreshTerminal(bool newLine);

  int64_t progressMaximum_ = 100;
  int64_t progressPosition_ = 0;
  bool progressShown_ = false;
  bool stopConfirmedByClose_ = false;
  std::string fileName_, trackText_, blockText_;
  QElapsedTimer pumpTimer_;
};
