// The mount commands (see mount_command.h): everything that can be checked
// is checked before anything is mounted, so a mistake is told with status 1
// and leaves no mount behind.
#include "mount_command.h"

#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "conversion_options.h"
#include "dispatch.h"
#include "fuse_view.h"
#include "language.h"
#include "message_box.h"
#include "message_catalogue.h"
#include "mount_image.h"
#include "mounted_disc.h"
#include "settings_file.h"
#include "terminal_host.h"

extern char** environ;

namespace {

bool Is(const std::string& arg, const char* name) {
  return strcasecmp(arg.c_str(), name) == 0;
}

int Tell(MessageId id, bool japanese, const char* a = "", const char* b = "") {
  ShowMessage(CatalogueMessage(id, japanese, a, b));
  return 1;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int Unmount(const std::string& folder) {
  const char* argv[] = {"fusermount3", "-u", "--", folder.c_str(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "fusermount3", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    ShowMessage(CatalogueMessage(MessageId::MountNoFuse, UserIsJapanese(), "fusermount3", strerror(errno)));
    return 1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

}  // namespace

bool IsMountCommand(const std::vector<std::string>& args) {
  return !args.empty() && (Is(args[0], "--mount") || Is(args[0], "-m") || Is(args[0], "--unmount"));
}

int RunMountCommand(const std::vector<std::string>& args, const std::string& executablePath) {
  SetTerminalFrontEnd(true);
  const bool japanese = UserIsJapanese();
  if (Is(args[0], "--unmount")) {
    if (args.size() != 2) return Tell(MessageId::MountUsage, japanese);
    return Unmount(LongPathName(args[1]));
  }
  std::vector<std::string> names;
  bool foreground = false;
  for (size_t i = 1; i < args.size(); i++) {
    if (Is(args[i], "-f"))
      foreground = true;
    else
      names.push_back(args[i]);
  }
  if (names.size() != 2) return Tell(MessageId::MountUsage, japanese);
  const std::string image = LongPathName(names[0]), folder = LongPathName(names[1]);
  if (!IsFolder(folder)) return Tell(MessageId::MountNotFolder, japanese, folder.c_str());
  if (access("/dev/fuse", R_OK | W_OK) != 0)
    return Tell(MessageId::MountNoFuse, japanese, "/dev/fuse", strerror(errno));
  // The same names and cuts as -c and extraction would use with these settings.
  SettingsFile settingsFile(SettingsFile::DefaultPath(executablePath));
  TerminalHost host;
  MountImage job(&host, ReadConversionOptions(&settingsFile));
  if (job.Start(image) != FileOutcome::Done) return 1;
  std::unique_ptr<MountedDisc> disc = job.TakeDisc();
  return ServeMountedDisc(disc.get(), image, folder, foreground, japanese);
}
