// VZI Utility: start-up. A run in the terminal (no display, or one that does
// not answer) goes through the job library without Qt; a run that shows a
// window loads the graphical front end, a module of its own, first.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "byte_io.h"
#include "dispatch.h"
#include "display_probe.h"
#include "language.h"
#include "message_catalogue.h"
#include "mount_command.h"
#include "settings_file.h"
#include "terminal_run.h"
#include "termination.h"

#ifndef VZI_VERSION
#define VZI_VERSION "0"
#endif
#ifndef VZI_WINDOW_MODULE_DIR
#define VZI_WINDOW_MODULE_DIR ""
#endif
#ifndef VZI_WINDOW_MODULE_RELATIVE_DIR
#define VZI_WINDOW_MODULE_RELATIVE_DIR ""
#endif

namespace {

constexpr const char* kWindowModule = "libvziutil-windows.so";

std::string ExecutablePath(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::absolute(argv0).string() : self.string();
}

// Beside the program (a build), then on the installation's path from the
// program's folder to the module's (an installation moved as a whole), then
// at the installation's own place. The program's folder is that of the file
// itself, so the "VZIUtil" link finds the same module.
int RunWindowFrontEnd(int argc, char** argv, std::string* error) {
  std::filesystem::path folder = std::filesystem::path(ExecutablePath(argv[0])).parent_path();
  void* module = nullptr;
  for (const std::filesystem::path& candidate :
       {folder / kWindowModule, folder / VZI_WINDOW_MODULE_RELATIVE_DIR / kWindowModule,
        std::filesystem::path(VZI_WINDOW_MODULE_DIR) / kWindowModule}) {
    if (candidate.parent_path().empty()) continue;  // a bare name would search the library path
    module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module) break;
  }
  if (!module) {
    *error = dlerror();
    return -1;
  }
  using Entry = int (*)(int, char**);
  auto entry = reinterpret_cast<Entry>(dlsym(module, "vzi_window_main"));
  if (!entry) {
    *error = dlerror();
    return -1;
  }
  return entry(argc, argv);
}

// A line on standard error before any job runs, in the user's language.
void Notice(MessageId id, const std::string& argument) {
  fprintf(stderr, "VZI Utility: %s\n", CatalogueText(id, UserIsJapanese(), argument).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Only when no file of that name exists: a file may be called --help.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "--version") &&
      !PathExists(args[0].c_str())) {
    const std::string settingsPath = SettingsFile::DefaultPath(ExecutablePath(argv[0]));
    if (args[0] == "--version")
      printf("vziutil %s\n", VZI_VERSION);
    else
      printf("%s\n", CatalogueText(MessageId::Usage, UserIsJapanese(), settingsPath).c_str());
    return 0;
  }
  // A mount serves files, shows no window and asks nothing.
  if (IsMountCommand(args)) return RunMountCommand(args, ExecutablePath(argv[0]));
  std::string badCount = BadJobCount(args);
  if (!badCount.empty()) {
    Notice(MessageId::BadJobCount, badCount);
    return 2;
  }
  std::string unknown = UnknownOption(args);
  if (!unknown.empty()) {
    Notice(MessageId::UnknownOption, unknown);
    return 2;
  }
  // JSON goes to standard output for a program to read, never to a window.
  bool terminal = !HasDisplay() || std::find(args.begin(), args.end(), "--json") != args.end();
  std::string display;
  if (!terminal && !DisplayAnswers(&display)) {
    Notice(MessageId::DisplayNotAnswering, display);
    terminal = true;
  }
  try {
    if (!terminal) {
      std::string error;
      int status = RunWindowFrontEnd(argc, argv, &error);
      if (status >= 0) return status;
      Notice(MessageId::WindowsNotShown, error);
    }
    int status = RunInTerminal(args, ExecutablePath(argv[0]));
    fflush(stdout);
    fflush(stderr);
    EndByTerminationSignal();
    return status;
  } catch (const std::exception& e) {
    fprintf(stderr, "VZI Utility: %s\n", e.what());
    return 1;
  }
}
