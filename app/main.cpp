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

// Usage, within 80 columns: every switch, every input, the settings file
// (`settingsPath`, as this program finds it) and the exit statuses.
void PrintUsage(bool japanese, const std::string& settingsPath) {
  if (japanese) {
    printf(
        "使い方: vziutil [スイッチ] [ファイル...]\n"
        "  game.vzi          データトラックをトラックファイルに (game_01.iso ...)\n"
        "  game.iso          トラックファイルとフォルダの WAV/MP3 から game.vzi を作成\n"
        "                    (.iso .bin .img .xa .wav .mp3 など)\n"
        "  game.cue          他のツールのディスクイメージから game.vzi を作成\n"
        "                    (.cue .ccd .cdi .nrg .toc .mds)\n"
        "  -l FILE...        イメージのレポートを表示\n"
        "  -r FILE.mp3...    MP3 ファイルを WAV ファイルに包む\n"
        "  -e FILE.vzi...    イメージのオーディオトラックを編集\n"
        "  -c FILE...        イメージを CUE シートと BIN ファイルに\n"
        "  --chd FILE...     イメージを CHD ファイルに (エミュレータが読む形式)\n"
        "                    (-c・--chd・--mount は .vzi と上のディスクイメージを読む)\n"
        "  -v [X.dat] FILE.vzi...\n"
        "                    イメージを検査 (各トラックの CRC32・MD5・SHA-1、DAT と照合)\n"
        "  --json            -l と -v の結果を 1 イメージ 1 行の JSON で標準出力に\n"
        "  --mount FILE FOLDER [-f]\n"
        "                    イメージを -c と変換が書くファイルとして読み取り専用で表示\n"
        "                    (-m も可。-f: フォアグラウンドで動作)\n"
        "  --unmount FOLDER  マウントを終了 (fusermount3 -u FOLDER と同じ)\n"
        "  -h, --help        この説明   --version  バージョン\n"
        "スイッチは後のファイルに効きます。ファイルなしで設定ウィンドウを開きます\n"
        "設定ファイル: %s\n"
        "終了ステータス: 0 すべて処理、1 失敗したファイルがある (または中止)、\n"
        "                2 使い方の誤り\n",
        settingsPath.c_str());
    return;
  }
  printf(
      "Usage: vziutil [switch] [file...]\n"
      "  game.vzi          write the image's data tracks as track files (game_01.iso)\n"
      "  game.iso          pack a track file and the WAV/MP3 files of its folder into\n"
      "                    game.vzi (.iso .bin .img .xa .wav .mp3 ...)\n"
      "  game.cue          pack another tool's disc image into game.vzi\n"
      "                    (.cue .ccd .cdi .nrg .toc .mds)\n"
      "  -l FILE...        show the report of images\n"
      "  -r FILE.mp3...    wrap MP3 files into WAV files\n"
      "  -e FILE.vzi...    edit the audio tracks of images\n"
      "  -c FILE...        write images as a CUE sheet with BIN files\n"
      "  --chd FILE...     write images as CHD files (the format emulators load)\n"
      "                    (-c, --chd and --mount read .vzi and every disc image above)\n"
      "  -v [X.dat] FILE.vzi...\n"
      "                    verify images (CRC32, MD5, SHA-1 of each track; DAT files)\n"
      "  --json            -l and -v print one JSON object per image and line\n"
      "  --mount FILE FOLDER [-f]\n"
      "                    show the image read-only as the files -c and extraction\n"
      "                    write (also -m; -f: serve in the foreground)\n"
      "  --unmount FOLDER  end a mount (as fusermount3 -u FOLDER does)\n"
      "  -h, --help        this text    --version  the version\n"
      "A switch holds for the files after it. Without files the settings window opens.\n"
      "Settings file: %s\n"
      "Exit status: 0 every file processed, 1 a file failed (or a stop), 2 usage error\n",
      settingsPath.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Only when no file of that name exists: a file may be called --help.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "--version") &&
      !PathExists(args[0].c_str())) {
    if (args[0] == "--version")
      printf("vziutil %s\n", VZI_VERSION);
    else
      PrintUsage(UserIsJapanese(), SettingsFile::DefaultPath(ExecutablePath(argv[0])));
    return 0;
  }
  // A mount serves files, shows no window and asks nothing.
  if (IsMountCommand(args)) return RunMountCommand(args, ExecutablePath(argv[0]));
  std::string unknown = UnknownOption(args);
  if (!unknown.empty()) {
    fprintf(stderr,
            UserIsJapanese() ? "VZI Utility: %s というオプションはありません。--help をご覧ください\n"
                             : "VZI Utility: unknown option %s; try --help\n",
            unknown.c_str());
    return 2;
  }
  // JSON goes to standard output for a program to read, never to a window.
  bool terminal = !HasDisplay() || std::find(args.begin(), args.end(), "--json") != args.end();
  std::string display;
  if (!terminal && !DisplayAnswers(&display)) {
    fprintf(stderr,
            UserIsJapanese() ? "VZI Utility: ディスプレイ %s に接続できません "
                               "(応答がないか接続を拒否されました)。端末で実行します。\n"
                             : "VZI Utility: no display answers at %s; running in the terminal.\n",
            display.c_str());
    terminal = true;
  }
  try {
    if (!terminal) {
      std::string error;
      int status = RunWindowFrontEnd(argc, argv, &error);
      if (status >= 0) return status;
      fprintf(stderr, "VZI Utility: the windows cannot be shown (%s); running in the terminal.\n",
              error.c_str());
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
