#include "progress_window.h"

#include <signal.h>
#include <unistd.h>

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
#include "job.h"
#include "language.h"
#include "minimise.h"
#include "track_list_editor.h"
#include "window_fonts.h"

namespace {

constexpr int kProgressSteps = 1000000;  // the bar's own range; counts are scaled to it

volatile sig_atomic_t interruptCount = 0;

void OnInterrupt(int) { interruptCount = interruptCount + 1; }

QLabel* MakeLabel(QWidget* parent, int x, int y, int w, int h, Qt::Alignment align) {
  auto* label = new QLabel(parent);
  label->setGeometry(x, y, w, h);
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

}  // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowMinimizeButtonHint |
                                                      Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setFixedSize(352, 134);
  setWindowTitle(QString::fromUtf8("変換状況"));
  setFont(UiFont(kJapaneseFont));
  PB = new QProgressBar(this);
  PB->setGeometry(16, 8, 321, 18);
  PB->setRange(0, kProgressSteps);
  PB->setTextVisible(false);
  // Labels are wider than the original's: substituted fonts run wider.
  Label3 = MakeLabel(this, 4, 38, 79, 16, Qt::AlignRight);
  Label3->setText(QString::fromUtf8("ファイル名："));
  filename_view = MakeLabel(this, 88, 38, 260, 16, Qt::AlignLeft);
  Label2 = MakeLabel(this, 4, 62, 79, 16, Qt::AlignRight);
  Label2->setText(QString::fromUtf8("トラック："));
  track_view = MakeLabel(this, 88, 62, 40, 16, Qt::AlignLeft);
  Label1 = MakeLabel(this, 124, 62, 66, 16, Qt::AlignRight);
  Label1->setText(QString::fromUtf8("ブロック："));
  block_view = MakeLabel(this, 194, 62, 150, 16, Qt::AlignLeft);
  Button1 = new QPushButton(QString::fromUtf8("中断"), this);
  Button1->setGeometry(145, 96, 70, 25);
  connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
  // Esc presses Cancel (a window shortcut: the button's own would be reset by its caption).
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(esc, &QShortcut::activated, Button1, &QPushButton::click);
  setTabOrder(PB, Button1);
  ApplyLanguage();
}

void TForm2::BeginFile() {
  CancelRequested = false;
  interruptCount = 0;
  // Nothing of the file before shows in this one's progress.
  fileName_.clear();
  trackText_.clear();
  blockText_.clear();
  lineDue_ = false;
  Label2->show();
  PB->setValue(0);
}

TForm4* TForm2::Editor() {
  if (!TrackEditor && CreateTrackEditor) TrackEditor = CreateTrackEditor();
  return TrackEditor;
}

void TForm2::ApplyLanguage() {
  if (UserIsJapanese()) {
    IsJapanese = 1;
    return;
  }
  setFont(UiFont(kEnglishFont));
  setWindowTitle(QStringLiteral("Converting Status"));
  Label3->setText(QStringLiteral("File :  "));
  Label2->setText(QStringLiteral("Track :  "));
  Label1->setText(QStringLiteral("Block :  "));
  Button1->setText(QStringLiteral("Cancel"));
  IsJapanese = 0;
}

// ============================================================ display

void TForm2::ShowFileName(const std::string& path) {
  // Long paths show their last 36 bytes; the cut moves forward to the start
  // of a character, so a multi-byte character is never split.
  std::string shown = path;
  if (path.size() >= 37) {
    size_t from = path.size() - 36;
    while (from < path.size() && (static_cast<unsigned char>(path[from]) & 0xC0) == 0x80) from++;
    shown = ".." + path.substr(from);
  }
  if (shown != fileName_) WriteDueLine();  // the line of the file before, if it was never written
  fileName_ = shown;
  filename_view->setText(QString::fromStdString(shown));
  RefreshTerminal(true);
}

void TForm2::ShowTrackCounter(int number, int count) {
  trackText_ = FormatText("%d/%d", number, count);
  track_view->setText(QString::fromStdString(trackText_));
  RefreshTerminal(true);
}

void TForm2::ShowBlockCounter(int64_t done, int64_t total) {
  blockText_ = FormatText("%5lld / %5lld", static_cast<long long>(done), static_cast<long long>(total));
  block_view->setText(QString::fromStdString(blockText_));
  RefreshTerminal(false);
}

void TForm2::HideTrackCounter() {
  Label2->hide();
  trackText_.clear();
}

void TForm2::ShowFraction(int64_t position, int64_t maximum) {
  if (maximum <= 0) maximum = 1;
  int64_t clipped = position < 0 ? 0 : position > maximum ? maximum : position;
  PB->setValue(int(clipped * kProgressSteps / maximum));
}

void TForm2::ShowProgressWindow() {
  progressShown_ = true;
  if (!fileName_.empty()) lineDue_ = true;
  if (!TerminalFrontEnd()) show();
}

void TForm2::HideProgressWindow() {
  if (progressShown_ && TerminalFrontEnd()) {
    if (isatty(fileno(stderr))) {
      RefreshTerminal(false);  // the last state, 100 % after a complete job
      fputc('\n', stderr);
    } else {
      WriteDueLine();
    }
    fflush(stderr);
  }
  progressShown_ = false;
  if (!TerminalFrontEnd()) hide();
}

// The terminal's progress: on a terminal one line per file, redrawn in
// place; otherwise one plain line per track or file, written once its name
// and counter are both known.
void TForm2::RefreshTerminal(bool newLine) {
  if (!progressShown_ || !TerminalFrontEnd()) return;
  if (isatty(fileno(stderr))) {
    int percent = int(PB->value() * int64_t(100) / kProgressSteps);
    fprintf(stderr, "\r\033[K%s  %s  %s  %3d%%", fileName_.c_str(), trackText_.c_str(), blockText_.c_str(), percent);
    fflush(stderr);
    return;
  }
  if (newLine)
    lineDue_ = true;
  else
    WriteDueLine();
}

void TForm2::WriteDueLine() {
  if (!lineDue_ || !progressShown_ || !TerminalFrontEnd() || isatty(fileno(stderr))) return;
  lineDue_ = false;
  fprintf(stderr, "%s%s%s\n", fileName_.c_str(), trackText_.empty() ? "" : "  ", trackText_.c_str());
  fflush(stderr);
}

// ============================================================ work cycle

// In the terminal a second Ctrl-C while the question waits confirms the stop.
int TForm2::AskStopConversion() {
  interruptCount = 0;
  const CatalogueEntry& e = CatalogueEntryOf(MessageId::StopConversion);
  int answer = Tell(BuildMessage(MessageId::StopConversion, IsJapanese != 0, IsJapanese ? e.japanese : e.english));
  if (interruptCount > 0) {
    interruptCount = 0;
    return kIdOk;
  }
  return answer;
}


bool TForm2::PumpAndPoll() {
  // The queue is pumped at most every 20 ms: a group of 32 KiB takes a few
  // microseconds, and pumping each would cost more than the copy. The cancel
  // request is still polled after every group.
  QElapsedTimer& since = pumpTimer_;
  if (!since.isValid() || since.elapsed() >= 20) {
    RefreshTerminal(false);
    QCoreApplication::processEvents();
    since.start();
  }
  if (interruptCount > 0) {
    interruptCount = 0;
    CancelRequested = true;
  }
  if (!CancelRequested) return false;
  if (AskStopConversion() == kIdOk) return true;
  CancelRequested = false;
  return false;
}

void TForm2::Button1Click() { CancelRequested = true; }

// The close box is the Cancel button: the next poll asks, and the window
// stays until the driver that owns it is done.
void TForm2::closeEvent(QCloseEvent* event) {
  if (!Converting) {
    event->accept();
    return;
  }
  CancelRequested = true;
  event->ignore();
}

void TForm2::changeEvent(QEvent* event) {
  MinimiseWithApplication(this, event);
  QWidget::changeEvent(event);
}

void TForm2::InstallInterruptHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a second Ctrl-C interrupts the question's read
  sigaction(SIGINT, &sa, nullptr);
}



// ============================================================ the host

int TForm2::Tell(const MessageRequest& message) { return ShowMessage(message); }

bool TForm2::ReviewTrackList(DiscImage* image, int editMode) {
  TForm4* editor = Editor();
  editor->LoadTrackList(image);
  editor->SetEditMode(editMode);
  return editor->ShowEditor() == 1;
}

// In a window the settings are shown, where the block size can be changed;
// the terminal says what happened.
void TForm2::RawTrackDeclined() {
  if (TerminalFrontEnd())
    Tell(MessageRequest{IsJapanese ? "報告" : "REPORT",
                        IsJapanese ? "変換はユーザーにより中止されました" : "The conversion was stopped by the user.",
                        MsgIcon::Information, MsgButtons::Ok});
  else if (Settings)
    Settings->ShowSettingsWindow();
}

void TForm2::ShowFilesSkipped(const std::vector<std::string>& paths) {
  Job(this, Options, Settings).ShowFilesSkipped(paths);
}

bool TForm2::ConvertImageToTracks(const std::string& p) { return Job(this, Options, Settings).ConvertImageToTracks(p); }
bool TForm2::ConvertTrackFilesToImage(const std::string& p) {
  return Job(this, Options, Settings).ConvertTrackFilesToImage(p);
}
bool TForm2::ConvertDiscImageToImage(const std::string& p) {
  return Job(this, Options, Settings).ConvertDiscImageToImage(p);
}
bool TForm2::EditImageTracks(const std::string& p) { return Job(this, Options, Settings).EditImageTracks(p); }
bool TForm2::WrapMp3File(const std::string& p) { return Job(this, Options, Settings).WrapMp3File(p); }
