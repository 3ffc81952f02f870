// The mount commands (see mount_command.h): everything that can be checked
// is checked before anything is mounted, so a mistake is told with status 1
// (a usage error with 2) and leaves no mount behind.
#include "mount_command.h"

#include <dirent.h>
#include <limits.h>
#include <spawn.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "conversion_options.h"
#include "dispatch.h"
#include "fuse_view.h"
#include "language.h"
#include "terminal_messages.h"
#include "message_catalogue.h"
#include "mount_image.h"
#include "mount_table.h"
#include "mounted_disc.h"
#include "settings_file.h"
#include "terminal_host.h"

extern char** environ;

namespace {

constexpr int kUsageError = 2;

bool Is(const std::string& arg, const char* name) {
  return strcasecmp(arg.c_str(), name) == 0;
}

int Tell(MessageSink& messages, MessageId id, bool japanese, const std::string& a = "",
         const std::string& b = "") {
  ShowMessage(messages, CatalogueMessage(id, japanese, a, b));
  return 1;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsEmptyFolder(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (!dir) return false;
  bool empty = true;
  while (struct dirent* e = readdir(dir))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
      empty = false;
      break;
    }
  closedir(dir);
  return empty;
}

// A file is reached through the folder when the folder is it or lies above
// it, by its name as given or with its links resolved: the server then
// would read its own mount and wait for itself.
std::string Resolved(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : path;
}

bool Under(const std::string& path, const std::string& folder) {
  for (const std::string& p : {path, Resolved(path)})
    for (const std::string& f : {folder, Resolved(folder)})
      if (p == f ||
          (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && (f == "/" || p[f.size()] == '/')))
        return true;
  return false;
}

// A mount already at the folder: ours still serving, or any FUSE mount
// whose server ended (killed, it leaves its mount behind). Told; true when
// the folder cannot take a new mount.
bool AlreadyMounted(MessageSink& messages, const std::string& folder, bool japanese) {
  const std::vector<MountEntry> table = ReadMountTable();
  const MountEntry* top = TopMountAt(table, MountTablePath(folder));
  if (!top || top->type.compare(0, 4, "fuse") != 0) return false;
  const bool ours = top->type == kOwnMountType;
  // Looked at through the file system's own statistics, which no cache
  // answers: a mount whose server is gone says ENOTCONN.
  struct statfs fs;
  if (statfs(folder.c_str(), &fs) != 0 && errno == ENOTCONN) {
    const std::string clear = (ours ? "vziutil --unmount '" : "fusermount3 -u '") + folder + "'";
    Tell(messages, MessageId::MountStale, japanese, folder, clear);
    return true;
  }
  if (!ours) return false;
  Tell(messages, MessageId::MountInUse, japanese, folder);
  return true;
}

int Unmount(MessageSink& messages, const std::string& folder) {
  // Only a mount of ours: fusermount3 run as root unmounts anything.
  const std::vector<MountEntry> table = ReadMountTable();
  const MountEntry* top = TopMountAt(table, MountTablePath(folder));
  if (!top || top->type != kOwnMountType)
    return Tell(messages, MessageId::NotOurMount, UserIsJapanese(), folder);
  const char* argv[] = {"fusermount3", "-u", "--", folder.c_str(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "fusermount3", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    ShowMessage(messages,
                CatalogueMessage(MessageId::MountNoFuse, UserIsJapanese(), "fusermount3", strerror(errno)));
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
  TerminalMessages messages;
  const bool japanese = UserIsJapanese();
  if (Is(args[0], "--unmount")) {
    if (args.size() != 2) {
      Tell(messages, MessageId::MountUsage, japanese);
      return kUsageError;
    }
    return Unmount(messages, LongPathName(args[1]));
  }
  std::vector<std::string> names;
  bool foreground = false, nonEmpty = false;
  for (size_t i = 1; i < args.size(); i++) {
    if (Is(args[i], "-f"))
      foreground = true;
    else if (Is(args[i], "--nonempty"))
      nonEmpty = true;
    else
      names.push_back(args[i]);
  }
  if (names.size() != 2) {
    Tell(messages, MessageId::MountUsage, japanese);
    return kUsageError;
  }
  const std::string image = LongPathName(names[0]), folder = LongPathName(names[1]);
  if (AlreadyMounted(messages, folder, japanese)) return 1;
  if (!IsFolder(folder)) return Tell(messages, MessageId::MountNotFolder, japanese, folder);
  if (Under(image, folder)) return Tell(messages, MessageId::MountHidesInput, japanese, folder, image);
  // As other FUSE file systems: files the mount would hide only when asked.
  if (!nonEmpty && !IsEmptyFolder(folder)) return Tell(messages, MessageId::MountNotEmpty, japanese, folder);
  if (access("/dev/fuse", R_OK | W_OK) != 0)
    return Tell(messages, MessageId::MountNoFuse, japanese, "/dev/fuse", strerror(errno));
  // The same names and cuts as -c and extraction would use with these settings.
  SettingsFile settingsFile(SettingsFile::DefaultPath(executablePath));
  TerminalHost host(&messages);
  MountImage job(&host, ReadConversionOptions(&settingsFile));
  if (job.Start(image) != FileOutcome::Done) return 1;
  for (const std::string& input : job.Inputs())
    if (Under(input, folder)) return Tell(messages, MessageId::MountHidesInput, japanese, folder, input);
  std::unique_ptr<MountedDisc> disc = job.TakeDisc();
  return ServeMountedDisc(disc.get(), &messages, image, folder, foreground, japanese);
}
