// The command line in the terminal front end (see terminal_run.h): reports
// to standard output, every job with the terminal as its host.
#include "terminal_run.h"

#include <cstdio>

#include "conversion_options.h"
#include "dat_catalogue.h"
#include "dispatch.h"
#include "image_report.h"
#include "job.h"
#include "message_box.h"
#include "settings_file.h"
#include "terminal_host.h"

namespace {

class TerminalTargets : public DispatchTargets {
 public:
  TerminalTargets(TerminalHost* host, ConversionSettings* settings) : host_(host), settings_(settings) {}

  FileOutcome ShowImageReport(const std::string& path) override {
    std::vector<std::string> lines;
    MessageRequest failure;
    if (!ReadImageReport(path, host_->Japanese(), &lines, &failure)) {
      host_->Tell(failure);
      return FileOutcome::Failed;
    }
    for (const std::string& line : lines) printf("%s\n", line.c_str());
    fflush(stdout);
    return FileOutcome::Done;
  }

  FileOutcome RunDriver(Driver driver, const std::string& path, uint32_t options) override {
    host_->BeginFile();
    return RunJob(driver, path, options, settings_, host_, &dats_);
  }

  FileOutcome LoadDat(const std::string& path) override { return LoadDatFile(path, &dats_, host_); }

  void ReportSkipped(const std::vector<std::string>& paths) override {
    MessageJob(host_, 0, settings_).ShowFilesSkipped(paths);
  }

  void ReportSummary(const RunSummary& summary) override {
    fprintf(stderr, "VZI Utility: %s\n", SummaryText(summary).c_str());
    fflush(stderr);
  }

 private:
  TerminalHost* host_;
  ConversionSettings* settings_;
  DatCatalogue dats_;
};

}  // namespace

int RunInTerminal(const std::vector<std::string>& args, const std::string& executablePath) {
  SetTerminalFrontEnd(true);
  TerminalHost::InstallInterruptHandler();
  SettingsFile settings(SettingsFile::DefaultPath(executablePath));
  ConversionOptions options = ReadConversionOptions(&settings);
  if (args.empty()) {
    fprintf(stderr,
            "VZI Utility: the settings window needs a graphical session (no DISPLAY or WAYLAND_DISPLAY).\n"
            "Give files on the command line to convert them, for example: vziutil game.vzi\n");
    return 1;
  }
  OptionsSettings folders(options);
  TerminalHost host;
  TerminalTargets targets(&host, &folders);
  return DispatchArguments(args, options.flags, &targets);
}
