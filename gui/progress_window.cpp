#include "progress_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QWindowStateChangeEvent>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "disc_image.h"
#include "dispatch.h"
#include "edit_tracks.h"
#include "extract_tracks.h"
#include "pack_disc_image.h"
#include "pack_track_files.h"
#include "wrap_mp3.h"
#include "language.h"
#include "minimise.h"
#include "path_utils.h"
#include "track_list_editor.h"
#include "window_fonts.h"
#include "text_encoding.h"

namespace {

constexpr int kProgressSteps = 1000000;  // the bar's own range; counts are scaled to it

QLabel* MakeLabel(QWidget* parent, int x, int y, int w, int h, Qt::Alignment align) {
  auto* label = new QLabel(parent);
  label->setGeometry(x, y, w, h);
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

}  // namespace

ProgressWindow::ProgressWindow(MessageSink* messages, QWidget* parent)
    // Customised: a window manager would otherwise add a maximise button,
    // which a window of fixed size cannot follow.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      messages_(messages) {
  setFixedSize(352, 134);
  setWindowTitle(QString::fromUtf8("変換状況"));
  setFont(UiFont(kJapaneseFont));
  progressBar = new QProgressBar(this);
  progressBar->setGeometry(16, 8, 321, 18);
  progressBar->setRange(0, kProgressSteps);
  progressBar->setTextVisible(false);
  // Labels are wider than the original's: substituted fonts run wider.
  fileLabel = MakeLabel(this, 4, 38, 79, 16, Qt::AlignRight);
  fileLabel->setText(QString::fromUtf8("ファイル名："));
  fileNameView = MakeLabel(this, 88, 38, 260, 16, Qt::AlignLeft);
  trackLabel = MakeLabel(this, 4, 62, 79, 16, Qt::AlignRight);
  trackLabel->setText(QString::fromUtf8("トラック："));
  trackView = MakeLabel(this, 88, 62, 40, 16, Qt::AlignLeft);
  blockLabel = MakeLabel(this, 124, 62, 66, 16, Qt::AlignRight);
  blockLabel->setText(QString::fromUtf8("ブロック："));
  blockView = MakeLabel(this, 194, 62, 150, 16, Qt::AlignLeft);
  cancelButton = new QPushButton(QString::fromUtf8("中断(&C)"), this);
  cancelButton->setGeometry(145, 96, 70, 25);
  connect(cancelButton, &QPushButton::clicked, this, &ProgressWindow::CancelClicked);
  // Esc presses Cancel (a window shortcut: the button's own would be reset by its caption).
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(esc, &QShortcut::activated, cancelButton, &QPushButton::click);
  setTabOrder(progressBar, cancelButton);
  ApplyLanguage();
}

void ProgressWindow::BeginFile() {
  CancelRequested = false;
  // Nothing of the file before shows in this one's progress.
  fileNameView->clear();
  trackView->clear();
  blockView->clear();
  trackLabel->show();
  progressBar->setValue(0);
}

TrackListEditor* ProgressWindow::Editor() {
  if (!TrackEditor && CreateTrackEditor) TrackEditor = CreateTrackEditor();
  return TrackEditor;
}

void ProgressWindow::ApplyLanguage() {
  if (UserIsJapanese()) {
    IsJapanese = 1;
    return;
  }
  setFont(UiFont(kEnglishFont));
  setWindowTitle(QStringLiteral("Converting Status"));
  fileLabel->setText(QStringLiteral("File :  "));
  trackLabel->setText(QStringLiteral("Track :  "));
  blockLabel->setText(QStringLiteral("Block :  "));
  cancelButton->setText(QStringLiteral("&Cancel"));
  IsJapanese = 0;
}

// ============================================================ display

void ProgressWindow::ShowFileName(const std::string& path) {
  fileNameView->setText(QString::fromStdString(ShownText(ShownPath(path))));
}

void ProgressWindow::ShowTrackCounter(int number, int count) {
  trackView->setText(QString::fromStdString(FormatText("%d/%d", number, count)));
}

void ProgressWindow::ShowBlockCounter(int64_t done, int64_t total) {
  blockView->setText(QString::fromStdString(
      FormatText("%5lld / %5lld", static_cast<long long>(done), static_cast<long long>(total))));
}

void ProgressWindow::HideTrackCounter() {
  trackLabel->hide();
  trackView->clear();
}

void ProgressWindow::ShowFraction(int64_t position, int64_t maximum) {
  if (maximum <= 0) maximum = 1;
  int64_t clipped = position < 0 ? 0 : position > maximum ? maximum : position;
  progressBar->setValue(int(clipped * kProgressSteps / maximum));
}

void ProgressWindow::ShowProgressWindow() {
  shownByJob_ = true;
  show();
}

void ProgressWindow::HideProgressWindow() {
  shownByJob_ = false;
  hide();
}

// ============================================================ work cycle

int ProgressWindow::AskStopConversion() {
  MessageRequest question = CatalogueMessage(MessageId::StopConversion, IsJapanese != 0);
  question.buttons = MsgButtons::StopContinue;
  return Tell(question);
}

bool ProgressWindow::PumpAndConfirmStop() {
  // The queue is pumped at most every 20 ms: a group of 32 KiB takes a few
  // microseconds, and pumping each would cost more than the copy. The cancel
  // request is still polled after every group.
  QElapsedTimer& since = pumpTimer_;
  if (!since.isValid() || since.elapsed() >= 20) {
    QCoreApplication::processEvents();
    since.start();
  }
  if (!CancelRequested) return false;
  if (AskStopConversion() == kIdOk) return true;
  CancelRequested = false;
  return false;
}

void ProgressWindow::CancelClicked() {
  CancelRequested = true;
}

// The close box is the Cancel button: the next poll asks, and the window
// stays until the driver that owns it is done. A job that writes nothing
// (a verification) is asked about the same way.
void ProgressWindow::closeEvent(QCloseEvent* event) {
  if (!WritingOutput && !shownByJob_) {
    event->accept();
    return;
  }
  CancelRequested = true;
  event->ignore();
}

void ProgressWindow::changeEvent(QEvent* event) {
  MinimiseWithApplication(this, event);
  QWidget::changeEvent(event);
}

// ============================================================ the host

int ProgressWindow::Tell(const MessageRequest& message) {
  return ShowMessage(*messages_, message);
}

bool ProgressWindow::ReviewTrackList(DiscImage* image, int editMode) {
  TrackListEditor* editor = Editor();
  editor->LoadTrackList(image);
  editor->SetEditMode(editMode);
  return editor->ShowEditor() == 1;
}

// The settings are shown, where the block size can be changed.
void ProgressWindow::RawTrackDeclined() {
  if (ShowSettings) ShowSettings();
}

void ProgressWindow::ShowOutputs(const std::vector<std::string>& paths) {
  outputs_ = paths;
  runOutputs_.insert(runOutputs_.end(), paths.begin(), paths.end());
}

void ProgressWindow::ShowRunSummary(const RunSummary& summary) {
  std::string text = SummaryText(summary, Japanese());
  std::vector<std::string> lines = OutputLines(runOutputs_, Japanese());
  if (lines.empty()) lines.push_back(CatalogueText(MessageId::NothingWritten, Japanese()));
  for (const std::string& line : lines) text += "\n" + ShownText(line);
  Tell(MessageRequest{"VZI Utility", text, summary.failed.empty() ? MsgIcon::Information : MsgIcon::Error,
                      MsgButtons::Ok});
}

void ProgressWindow::ShowFilesSkipped(const std::vector<std::string>& paths) {
  Tell(CatalogueMessage(MessageId::FilesSkipped, Japanese(), OneLineEach(paths)));
}

bool ProgressWindow::ConvertImageToTracks(const std::string& p) {
  return ExtractTracks(this, Options).Start(p) == FileOutcome::Done;
}
bool ProgressWindow::ConvertTrackFilesToImage(const std::string& p) {
  return PackTrackFiles(this, Options).Start(p) == FileOutcome::Done;
}
bool ProgressWindow::ConvertDiscImageToImage(const std::string& p) {
  return PackDiscImage(this, Options).Start(p) == FileOutcome::Done;
}
bool ProgressWindow::EditImageTracks(const std::string& p) {
  return EditTracks(this, Options).Start(p) == FileOutcome::Done;
}
bool ProgressWindow::WrapMp3File(const std::string& p) {
  return WrapMp3(this, Options).Start(p) == FileOutcome::Done;
}
