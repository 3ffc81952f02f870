// The graphical front end, loaded by the program only when it shows a
// window: creates the settings accessor and the windows, then either walks
// the command line (and ends) or runs the settings window.
#include <QApplication>
#include <QMessageBox>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "application_look.h"
#include "conversion_options.h"
#include "dat_catalogue.h"
#include "dispatch.h"
#include "message_window.h"
#include "report_window.h"
#include "language.h"
#include "track_list_editor.h"
#include "message_catalogue.h"
#include "path_utils.h"
#include "progress_window.h"
#include "registry.h"
#include "settings_file.h"
#include "settings_window.h"
#include "termination.h"

namespace {

// The real destinations of dispatched files.
class WindowTargets : public DispatchTargets {
 public:
  WindowTargets(ProgressWindow* progress, ReportWindow* viewer, MessageSink* messages)
      : progress_(progress), viewer_(viewer), messages_(messages) {}
  FileOutcome ShowImageReport(const std::string& path, const ConversionOptions&) override {
    bool shown = viewer_->ShowImageReport(path);
    viewer_->ShowReportWindow();
    return shown ? FileOutcome::Done : FileOutcome::Failed;
  }
  FileOutcome RunJob(JobKind kind, const std::string& path, const ConversionOptions& options) override {
    progress_->Options = options;
    progress_->BeginFile();
    FileOutcome outcome = StartJob(kind, path, options, progress_, &dats_);
    NoteOutputFolders(path, progress_->TakeOutputs());
    // A verification's table and faults show in the report window.
    std::vector<std::string> lines = progress_->TakeReportLines();
    if (!lines.empty()) {
      viewer_->BeginReport(lines[0]);  // the image's path
      for (size_t i = 1; i < lines.size(); i++) viewer_->AppendLine(lines[i]);
      viewer_->ShowReportWindow();
    }
    return outcome;
  }
  FileOutcome LoadDat(const std::string& path) override { return LoadDatFile(path, &dats_, progress_); }
  void ReportEmptyFolder(const std::string& folder) override {
    progress_->Tell(CatalogueMessage(MessageId::FolderHasNoImages, progress_->Japanese(), folder));
  }
  void Tell(const MessageRequest& message) override { progress_->Tell(message); }
  bool Japanese() const override { return progress_->Japanese(); }
  void ReportSkipped(const std::vector<std::string>& paths) override { progress_->ShowFilesSkipped(paths); }
  // In a window a run says so when files failed, or when they went to a
  // folder of their own (the settings' output folder): that folder is named.
  void ReportSummary(const RunSummary& summary) override {
    if (summary.failed.empty() && otherFolders_.empty()) return;
    std::string text = SummaryText(summary, progress_->Japanese());
    const CatalogueEntry& e = CatalogueEntryOf(MessageId::OutputFolder);
    for (const std::string& folder : otherFolders_)
      text += "\n" + FormatText(progress_->Japanese() ? e.japanese : e.english, folder.c_str());
    ShowMessage(*messages_, MessageRequest{"VZI Utility", text,
                                           summary.failed.empty() ? MsgIcon::Information : MsgIcon::Error,
                                           MsgButtons::Ok});
  }

 private:
  // The folders a job wrote into that are not the folder of its source.
  void NoteOutputFolders(const std::string& source, const std::vector<std::string>& outputs) {
    for (const std::string& p : outputs) {
      std::string folder = FolderOf(p.c_str());
      if (folder == FolderOf(source.c_str())) continue;
      if (std::find(otherFolders_.begin(), otherFolders_.end(), folder) == otherFolders_.end())
        otherFolders_.push_back(folder);
    }
  }
  std::vector<std::string> otherFolders_;
  ProgressWindow* progress_;
  ReportWindow* viewer_;
  MessageSink* messages_;
  DatCatalogue dats_;
};

std::string ExecutablePath(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::absolute(argv0).string() : self.string();
}

int Run(int argc, char** argv) {
  // Arguments are taken before Qt sees them: a file may be named like one of
  // Qt's own options.
  std::vector<std::string> args(argv + 1, argv + argc);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QApplication::setApplicationName(QStringLiteral("VZI Utility"));
  LoadQtTranslations(UserIsJapanese());
  SetDesktopIdentity();
  MessageWindows messages;

  SettingsFile settings(SettingsFile::DefaultPath(ExecutablePath(argv[0])));
  // The file types the program registered lie beside its settings.
  reg::Store registry{settings.path().substr(0, settings.path().rfind('/') + 1) + "VZIUtil.reg"};
  // Loads the settings, correcting what it cannot use.
  SettingsWindow settingsWindow(&settings, &messages, &registry);
  // Jobs take their options from the settings file, as in the terminal.
  ConversionOptions options = ReadConversionOptions(&settings);
  ProgressWindow progressWindow(&messages);
  progressWindow.Options = options;
  // A declined raw track shows the settings, where its block size is set:
  // at once, and again after the last file, where the run would otherwise
  // end before anyone saw it.
  bool settingsWanted = false;
  progressWindow.ShowSettings = [&settingsWindow, &settingsWanted] {
    settingsWindow.ShowSettingsWindow();
    settingsWanted = true;
  };
  ReportWindow reportWindow(&settings, &messages);
  std::unique_ptr<TrackListEditor> trackEditor;
  progressWindow.CreateTrackEditor = [&trackEditor, &settings, &messages] {
    trackEditor = std::make_unique<TrackListEditor>(&settings, &messages);
    return trackEditor.get();
  };
  WindowTargets targets(&progressWindow, &reportWindow, &messages);
  if (!args.empty()) {
    InstallTerminationHandlers();
    int status = DispatchArguments(args, options, &targets);
    if (settingsWanted) settingsWindow.exec();
    fflush(stdout);
    fflush(stderr);
    EndByTerminationSignal();
    _exit(status);  // the run ends here, as after the last file; settings are already on disk
  }
  settingsWindow.show();
  return app.exec();
}

}  // namespace

// The entry point the program finds with dlsym.
extern "C" __attribute__((visibility("default"))) int vzi_window_main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("VZI Utility"), QString::fromUtf8(e.what()));
    return 1;
  }
}
