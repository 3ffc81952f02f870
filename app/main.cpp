// VZI Utility: start-up. Creates the settings accessor and the windows, then
// either walks the command line (and ends) or runs the settings window.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "application_look.h"
#include "dispatch.h"
#include "display_probe.h"
#include "information_window.h"
#include "language.h"
#include "track_list_editor.h"
#include "message_box.h"
#include "progress_window.h"
#include "registry.h"
#include "settings_file.h"
#include "settings_window.h"

namespace {

// The real destinations of dispatched files.
class WindowTargets : public DispatchTargets {
 public:
  WindowTargets(TForm2* progress, TForm3* viewer) : progress_(progress), viewer_(viewer) {}
  FileOutcome ShowImageReport(const std::string& path) override {
    bool shown = viewer_->ShowImageReport(path);
    viewer_->ShowReportWindow();
    return shown ? FileOutcome::Done : FileOutcome::Failed;
  }
  FileOutcome RunDriver(Driver driver, const std::string& path, uint32_t options) override {
    progress_->Options = options;
    progress_->BeginFile();
    bool done = false;
    try {
      switch (driver) {
        case Driver::ImageToTracks: done = progress_->ConvertImageToTracks(path); break;
        case Driver::TrackFilesToImage: done = progress_->ConvertTrackFilesToImage(path); break;
        case Driver::DiscImageToImage: done = progress_->ConvertDiscImageToImage(path); break;
        case Driver::EditImageTracks: done = progress_->EditImageTracks(path); break;
        case Driver::WrapMp3: done = progress_->WrapMp3File(path); break;
      }
    } catch (const RunEnded&) {
      progress_->Converting = false;
      progress_->HideProgressWindow();
      return FileOutcome::RunEnded;
    }
    return done ? FileOutcome::Done : FileOutcome::Failed;
  }
  void ReportSkipped(const std::vector<std::string>& paths) override { progress_->ShowFilesSkipped(paths); }

 private:
  TForm2* progress_;
  TForm3* viewer_;
};

std::string ExecutablePath(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::absolute(argv0).string() : self.string();
}

// In the terminal front end Qt's own diagnostics (no runtime folder, no
// fonts for an invisible window) are noise between the program's messages.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtCriticalMsg || type == QtFatalMsg) fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

int Run(int argc, char** argv) {
  // Arguments are taken before Qt sees them: a file may be named like one of
  // Qt's own options.
  std::vector<std::string> args(argv + 1, argv + argc);
  bool terminal = !HasDisplay();
  std::string display;
  if (!terminal && !DisplayAnswers(&display)) {
    fprintf(stderr, "VZI Utility: no display answers at %s; running in the terminal.\n", display.c_str());
    terminal = true;
  }
  if (terminal) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietQtMessages);
  }
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QApplication::setApplicationName(QStringLiteral("VZI Utility"));
  if (!terminal) {  // the terminal shows no window: nothing to translate or decorate
    LoadQtTranslations(UserIsJapanese());
    SetDesktopIdentity();
  }
  SetTerminalFrontEnd(terminal);
  if (terminal) TForm2::InstallInterruptHandler();

  SettingsFile settings(SettingsFile::DefaultPath(ExecutablePath(argv[0])));
  // The file types the program registered lie beside its settings.
  reg::UseStore(settings.path().substr(0, settings.path().rfind('/') + 1) + "VZIUtil.reg");
  TForm1 form1(&settings);
  TForm2 form2;
  form2.Settings = &form1;
  TForm3 form3(&settings);
  std::unique_ptr<TForm4> form4;
  form2.CreateTrackEditor = [&form4, &settings] {
    form4 = std::make_unique<TForm4>(&settings);
    return form4.get();
  };
  WindowTargets targets(&form2, &form3);
  int status = 0;
  if (form1.DispatchCommandLine(args, &targets, &status)) {
    fflush(stdout);
    fflush(stderr);
    _exit(status);  // the run ends here, as after the last file; settings are already on disk
  }
  if (terminal) {
    fprintf(stderr,
            "VZI Utility: the settings window needs a graphical session (no DISPLAY or WAYLAND_DISPLAY).\n"
            "Give files on the command line to convert them, for example: VZIUtil game.vzi\n");
    return 1;
  }
  form1.show();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    if (TerminalFrontEnd()) {
      fprintf(stderr, "VZI Utility: %s\n", e.what());
    } else {
      QMessageBox::critical(nullptr, QStringLiteral("VZI Utility"), QString::fromUtf8(e.what()));
    }
    return 1;
  }
}
