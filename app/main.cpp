// VZI Utility: start-up. A run in the terminal (no display, or one that does
// not answer) goes through the job library without Qt; a run that shows a
// window loads the graphical front end, a module of its own, first.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "byte_io.h"
#include "display_probe.h"
#include "message_box.h"
#include "mount_command.h"
#include "terminal_run.h"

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

void PrintUsage() {
  printf(
      "Usage: vziutil [switch] [file...]\n"
      "  game.vzi             write the image's data tracks as track files (game_01.iso, ...)\n"
      "  game.iso, game.cue   pack a track file (with the audio files of its folder) or a disc image into game.vzi\n"
      "  -l FILE...           show the report of images\n"
      "  -r FILE.mp3...       wrap MP3 files into WAV files\n"
      "  -e FILE.vzi...       edit the audio tracks of images\n"
      "  -c FILE.vzi...       write images as a CUE sheet with BIN files\n"
      "  --chd FILE.vzi...    write images as CHD files (the compressed format emulators load)\n"
      "  -v [FILE.dat] FILE.vzi...  verify images (CRC32, MD5, SHA-1 of each track; DAT files matched)\n"
      "  --mount FILE.vzi FOLDER [-f]  show the image read-only as the files -c and extraction write\n"
      "                       (also -m; -f: serve in the foreground)\n"
      "  --unmount FOLDER     end a mount (as fusermount3 -u FOLDER does)\n"
      "A switch holds for the files after it. Without files the settings window opens.\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Only when no file of that name exists: a file may be called --help.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "--version") && !PathExists(args[0].c_str())) {
    if (args[0] == "--help")
      PrintUsage();
    else
      printf("vziutil %s\n", VZI_VERSION);
    return 0;
  }
  // A mount serves files, shows no window and asks nothing.
  if (IsMountCommand(args)) return RunMountCommand(args, ExecutablePath(argv[0]));
  bool terminal = !HasDisplay();
  std::string display;
  if (!terminal && !DisplayAnswers(&display)) {
    fprintf(stderr, "VZI Utility: no display answers at %s; running in the terminal.\n", display.c_str());
    terminal = true;
  }
  try {
    if (!terminal) {
      std::string error;
      int status = RunWindowFrontEnd(argc, argv, &error);
      if (status >= 0) return status;
      fprintf(stderr, "VZI Utility: the windows cannot be shown (%s); running in the terminal.\n", error.c_str());
    }
    int status = RunInTerminal(args, ExecutablePath(argv[0]));
    fflush(stdout);
    fflush(stderr);
    return status;
  } catch (const std::exception& e) {
    fprintf(stderr, "VZI Utility: %s\n", e.what());
    return 1;
  }
}
