// Pictures of every window, for a look by eye at clipped or overlapping
// texts: scripts/window_shots.sh runs it under Xvfb in both languages.
// Usage: window_shots OUTPUT_FOLDER (the pictures are named after the window).
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <memory>

#include "application_look.h"
#include "disc_image.h"
#include "image_builder.h"
#include "report_window.h"
#include "language.h"
#include "progress_window.h"
#include "report_images.h"
#include "settings_file.h"
#include "settings_window.h"
#include "test_files.h"
#include "track_list.h"
#include "track_list_editor.h"

namespace {

// No box may wait for a click while the shots are taken: messages are
// printed, and each counts as OK.
class PrintedMessages : public MessageSink {
 public:
  int Show(const MessageRequest& message) override {
    fprintf(stderr, "%s: %s\n", message.title.c_str(), message.text.c_str());
    return kIdOk;
  }
};

// Set once by main, before the first call of Shoot, which puts its own slash after it.
QString out;

// Shows the widget, lets the event loop run for 300 ms so that layout and painting can finish,
// then saves what the widget draws. The widget stays shown, so the caller hides it before the next
// shot. A picture that cannot be written is only reported: the run goes on and main still returns
// 0.
void Shoot(QWidget* w, const char* name) {
  w->show();
  QTest::qWait(300);
  // With the name "progress" and a user who is not Japanese this gives
  // OUTPUT_FOLDER/progress_en.png, so runs in both languages can share a folder.
  QString file = out + "/" + QString::fromLatin1(name) + (UserIsJapanese() ? "_ja" : "_en") + ".png";
  if (!w->grab().save(file))
    fprintf(stderr, "window_shots: cannot write %s\n", file.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: window_shots OUTPUT_FOLDER\n");
    return 2;
  }
  out = QString::fromLocal8Bit(argv[1]);
  // Qt is told of the program name only, so it does not parse the folder. QApplication keeps a
  // reference to this variable, which must therefore live as long as app.
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  LoadQtTranslations(UserIsJapanese());
  SetDesktopIdentity();
  TempDir dir;
  SettingsFile settings(dir.File("VZIUtil.ini"));

  reg::Store registry;  // none: the shots register nothing
  // Declared before the windows, as are settings and registry: locals are destroyed in reverse
  // order, so these outlive the windows that get their addresses.
  PrintedMessages messages;
  SettingsWindow settingsWindow(&settings, &messages, &registry);
  const char* pages[3] = {"settings_vzi2iso", "settings_iso2vzi", "settings_about"};
  // The index picks both the page and its file name, so the names must stay in the order of the
  // pages.
  for (int i = 0; i < 3; i++) {
    settingsWindow.pages->setCurrentIndex(i);
    Shoot(&settingsWindow, pages[i]);
  }
  settingsWindow.hide();

  std::string vzi = dir.File("game.vzi");
  WriteReportImage(vzi,
                   {{kTrackData, 300000, nullptr},
                    {kTrackAudio, 20000, "/music/01 opening theme.wav"},
                    {kTrackAudio, 15000, "/music/02 a long name for the ending theme.wav"}},
                   "A GAME DISC");
  ReportWindow reportWindow(&settings, &messages);
  reportWindow.ShowImageReport(vzi);
  reportWindow.ShowImageReport(vzi);
  Shoot(&reportWindow, "information");
  reportWindow.hide();

  auto image = std::make_unique<DiscImage>();
  InitImage(image.get());
  // Underscores show whether a row is tall enough for the letters' feet.
  for (const char* name : {"track_01.wav", "track_02.wav", "track_03 with a longer name.wav"}) {
    WriteFileBytes(dir.File(name), PcmWav(2352 * 300));
    AddTrackFile(image.get(), dir.File(name).c_str());
  }
  image->path = vzi.c_str();
  TrackListEditor trackEditor(&settings, &messages);
  trackEditor.LoadTrackList(image.get());
  // topLevelItem gives null for a row that does not exist, so the list must be loaded first and
  // hold at least two rows.
  trackEditor.track_view->topLevelItem(1)->setSelected(true);
  Shoot(&trackEditor, "track_editor");
  trackEditor.hide();

  ProgressWindow progressWindow(&messages);
  progressWindow.ShowProgress();
  progressWindow.ShowFileName(dir.File("game_01.iso"));
  progressWindow.ShowTrackCounter(1, 3);
  // 120000 of 300000 blocks is 40 percent, in step with the fraction of 40 in 100 below.
  progressWindow.ShowBlockCounter(120000, 300000);
  progressWindow.ShowFraction(40, 100);
  Shoot(&progressWindow, "progress");
  progressWindow.HideProgress();

  // Shown through Shoot rather than exec, which would block until a click.
  QMessageBox box(QMessageBox::Question, QStringLiteral("VZI Utility"), QStringLiteral("?"),
                  QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
  Shoot(&box, "message_box");
  box.hide();
  QFileDialog files(nullptr, QString(), dir.path().c_str());
  // A native dialog is not drawn by Qt, so grab could not picture it.
  files.setOption(QFileDialog::DontUseNativeDialog);
  files.setAcceptMode(QFileDialog::AcceptSave);
  Shoot(&files, "file_dialog");
  files.hide();
  return 0;
}
