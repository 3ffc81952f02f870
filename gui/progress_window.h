// ProgressWindow: the conversion progress window, and the host through which the
// jobs reach the person in a graphical session. Jobs run on the GUI thread;
// after each group of work the window pumps the event queue once and polls
// the cancel request. (The terminal has a host of its own, in cli/.)
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "conversion_options.h"
#include "job_host.h"
#include "message_catalogue.h"

struct DiscImage;
class TrackListEditor;
class QLabel;
class QProgressBar;
class QPushButton;

class ProgressWindow : public QWidget, public JobHost {
  Q_OBJECT

 public:
  // `messages`: where its messages go (the front end's).
  explicit ProgressWindow(MessageSink* messages, QWidget* parent = nullptr);

  // ---- controls
  QProgressBar* progressBar;
  QLabel* fileLabel;
  QLabel* fileNameView;
  QLabel* trackLabel;
  QLabel* trackView;
  QLabel* blockLabel;
  QLabel* blockView;
  QPushButton* cancelButton;

  // ---- fields
  bool CancelRequested =
      false;  // set by cancelButton, the close box or Ctrl-C; cleared when declined and per file
  bool WritingOutput = false;  // a job is writing output: closing asks first
  int IsJapanese = 0;
  ConversionOptions Options;               // of the current file, output folders and suffixes among them
  std::function<void()> ShowSettings;      // shows the settings window (a raw track declined)
  TrackListEditor* TrackEditor = nullptr;  // the track list editor
  // Makes the track list editor when a run first needs it and TrackEditor is
  // not set: most runs never show it, and building it costs start-up time.
  std::function<TrackListEditor*()> CreateTrackEditor;
  TrackListEditor* Editor();

  void ApplyLanguage();
  // A new file of the run begins: a stop belongs to the file it was asked
  // for, and nothing of the file before shows in the progress.
  void BeginFile();

  // ---- the jobs, run with this window as their host and Options as
  // their options: true when the file's work is done.
  bool ConvertImageToTracks(const std::string& imagePath);
  bool ConvertTrackFilesToImage(const std::string& trackFilePath);
  bool ConvertDiscImageToImage(const std::string& discImagePath);
  bool EditImageTracks(const std::string& imagePath);
  bool WrapMp3File(const std::string& mp3Path);
  void ShowFilesSkipped(const std::vector<std::string>& paths);

  // ---- the host
  void ShowProgress() override { ShowProgressWindow(); }
  void HideProgress() override { HideProgressWindow(); }
  void ShowFileName(const std::string& path) override;
  void ShowTrackCounter(int number, int count) override;
  void HideTrackCounter() override;
  void ShowBlockCounter(int64_t done, int64_t total) override;
  void ShowFraction(int64_t position, int64_t maximum) override;
  void SetWriting(bool writing) override { WritingOutput = writing; }
  bool StopConfirmed() override { return PumpAndConfirmStop(); }
  bool Japanese() const override { return IsJapanese != 0; }
  int Tell(const MessageRequest& message) override;
  bool ReviewTrackList(DiscImage* image, int editMode) override;
  void RawTrackDeclined() override;
  // Report lines wait here until the run shows them in the report window.
  void AddReportLine(const std::string& line) override { reportLines_.push_back(line); }
  std::vector<std::string> TakeReportLines() { return std::exchange(reportLines_, {}); }
  void ShowOutputs(const std::vector<std::string>& paths) override;
  // The files the last job wrote.
  std::vector<std::string> TakeOutputs() { return std::exchange(outputs_, {}); }
  // The end of a run in a window: what became of its files and where the
  // files it wrote went, in a box the user closes.
  void ShowRunSummary(const struct RunSummary& summary);

  void ShowProgressWindow();
  void HideProgressWindow();
  // The end of a group of work: pump events once, then poll the cancel
  // request. Result true when the user confirmed the stop.
  bool PumpAndConfirmStop();
  int AskStopConversion();

 protected:
  void closeEvent(class QCloseEvent* event) override;  // FormCloseQuery
  void changeEvent(class QEvent* event) override;      // minimise minimises the application

 private slots:
  void CancelClicked();

 private:
  std::vector<std::string> reportLines_;
  std::vector<std::string> outputs_;     // of the last job
  std::vector<std::string> runOutputs_;  // of every job of the run
  QElapsedTimer pumpTimer_;
  MessageSink* messages_;
  bool shownByJob_ = false;  // between a job's ShowProgress and HideProgress
};
