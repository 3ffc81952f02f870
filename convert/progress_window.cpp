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
#include "job.h"
#include "language.h"
#include "minimise.h"
#include "track_list_editor.h"
#include "window_fonts.h"

namespace {

constexpr int kProgressSteps = 1000000;  // the bar's own range; counts are scaled to it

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
  // Nothing of the file before shows in this one's progress.
  filename_view->clear();
  track_view->clear();
  block_view->clear();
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
  filename_view->setText(QString::fromStdString(shown));
}

void TForm2::ShowTrackCounter(int number, int count) {
  track_view->setText(QString::fromStdString(FormatText("%d/%d", number, count)));
}

void TForm2::ShowBlockCounter(int64_t done, int64_t total) {
  block_view->setText(QString::fromStdString(
      FormatText("%5lld / %5lld", static_cast<long long>(done), static_cast<long long>(total))));
}

void TForm2::HideTrackCounter() {
  Label2->hide();
  track_view->clear();
}

void TForm2::ShowFraction(int64_t position, int64_t maximum) {
  if (maximum <= 0) maximum = 1;
  int64_t clipped = position < 0 ? 0 : position > maximum ? maximum : position;
  PB->setValue(int(clipped * kProgressSteps / maximum));
}

void TForm2::ShowProgressWindow() { show(); }

void TForm2::HideProgressWindow() { hide(); }

// ============================================================ work cycle

int TForm2::AskStopConversion() {
  const CatalogueEntry& e = CatalogueEntryOf(MessageId::StopConversion);
  return Tell(BuildMessage(MessageId::StopConversion, IsJapanese != 0, IsJapanese ? e.japanese : e.english));
}

bool TForm2::PumpAndPoll() {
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

// ============================================================ the host

int TForm2::Tell(const MessageRequest& message) { return ShowMessage(message); }

bool TForm2::ReviewTrackList(DiscImage* image, int editMode) {
  TForm4* editor = Editor();
  editor->LoadTrackList(image);
  editor->SetEditMode(editMode);
  return editor->ShowEditor() == 1;
}

// The settings are shown, where the block size can be changed.
void TForm2::RawTrackDeclined() {
  if (Settings) Settings->ShowSettingsWindow();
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
