// The FUSE front end (see fuse_view.h), over libfuse3's path-based API: one
// folder with the files of the view, each read-only, sized and dated
// without reading the image; reads go to the view from several threads.
#define FUSE_USE_VERSION 31
#include "fuse_view.h"

#include <fcntl.h>
#include <fuse.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "message_request.h"
#include "message_catalogue.h"
#include "mounted_disc.h"

namespace {

// What the file system serves: the files, and where their faults are told.
struct Served {
  MountedDisc* disc;
  MessageSink* messages;
};

Served* Serving() {
  return static_cast<Served*>(fuse_get_context()->private_data);
}
MountedDisc* Disc() {
  return Serving()->disc;
}

// The index of the file at `path` ("/name"), -1 when there is none.
int FileIndex(const char* path) {
  const std::vector<MountedFile>& files = Disc()->files();
  if (path[0] != '/') return -1;
  for (size_t i = 0; i < files.size(); i++)
    if (files[i].name == path + 1) return int(i);
  return -1;
}

void* Init(struct fuse_conn_info* conn, struct fuse_config* cfg) {
  // Reads of up to 1 MiB (the request size follows max_write): fewer round
  // trips for programs that read a BIN from end to end.
  conn->max_readahead = 1 << 20;
  conn->max_write = 1 << 20;
  // Nothing here ever changes: the kernel may keep what it read.
  cfg->kernel_cache = 1;
  cfg->entry_timeout = cfg->attr_timeout = 3600;
  cfg->negative_timeout = 3600;
  return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* st, struct fuse_file_info*) {
  memset(st, 0, sizeof *st);
  st->st_uid = getuid();
  st->st_gid = getgid();
  st->st_mtim = st->st_ctim = st->st_atim = Disc()->time();
  if (strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0555;
    st->st_nlink = 2;
    return 0;
  }
  int i = FileIndex(path);
  if (i < 0) return -ENOENT;
  st->st_mode = S_IFREG | 0444;
  st->st_nlink = 1;
  st->st_size = Disc()->files()[size_t(i)].size;
  st->st_blksize = 65536;
  st->st_blocks = (st->st_size + 511) / 512;
  return 0;
}

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
            enum fuse_readdir_flags) {
  if (strcmp(path, "/") != 0) return -ENOENT;
  fill(buf, ".", nullptr, 0, fuse_fill_dir_flags(0));
  fill(buf, "..", nullptr, 0, fuse_fill_dir_flags(0));
  for (const MountedFile& f : Disc()->files()) fill(buf, f.name.c_str(), nullptr, 0, fuse_fill_dir_flags(0));
  return 0;
}

int Open(const char* path, struct fuse_file_info* fi) {
  int i = FileIndex(path);
  if (i < 0) return -ENOENT;
  if ((fi->flags & O_ACCMODE) != O_RDONLY || (fi->flags & O_TRUNC)) return -EROFS;
  fi->fh = uint64_t(i);
  fi->keep_cache = 1;
  return 0;
}

int Read(const char*, char* buf, size_t size, off_t offset, struct fuse_file_info* fi) {
  MessageRequest fault;
  int64_t n = Disc()->Read(size_t(fi->fh), offset, size, reinterpret_cast<uint8_t*>(buf), &fault);
  if (n >= 0) return int(n);
  if (!fault.text.empty()) ShowMessage(*Serving()->messages, fault);
  return -EIO;
}

// Everything that would change the folder or a file.
int ReadOnly() {
  return -EROFS;
}
int Write(const char*, const char*, size_t, off_t, struct fuse_file_info*) {
  return ReadOnly();
}
int Create(const char*, mode_t, struct fuse_file_info*) {
  return ReadOnly();
}
int Truncate(const char*, off_t, struct fuse_file_info*) {
  return ReadOnly();
}
int Unlink(const char*) {
  return ReadOnly();
}
int MakeDir(const char*, mode_t) {
  return ReadOnly();
}
int Rename(const char*, const char*, unsigned int) {
  return ReadOnly();
}
int Chmod(const char*, mode_t, struct fuse_file_info*) {
  return ReadOnly();
}

struct fuse_operations Operations() {
  struct fuse_operations ops = {};
  ops.init = Init;
  ops.getattr = GetAttr;
  ops.readdir = ReadDir;
  ops.open = Open;
  ops.read = Read;
  ops.write = Write;
  ops.create = Create;
  ops.truncate = Truncate;
  ops.unlink = Unlink;
  ops.mkdir = MakeDir;
  ops.rmdir = Unlink;
  ops.rename = Rename;
  ops.chmod = Chmod;
  return ops;
}

// The serving process leaves the terminal: a session of its own, no
// working folder kept busy, standard input and output closed; standard
// error stays where it went (a terminal or a log), for the faults.
void Detach() {
  setsid();
  if (chdir("/") != 0) return;
  int null = open("/dev/null", O_RDWR);
  if (null < 0) return;
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  if (null > STDERR_FILENO) close(null);
}

}  // namespace

int ServeMountedDisc(MountedDisc* disc, MessageSink* messages, const std::string& imagePath,
                     const std::string& folder, bool foreground, bool japanese) {
  // The file system is named after the image in the mount table.
  std::string options = "ro,default_permissions,subtype=vziutil,fsname=";
  for (char c : imagePath) options += (c == ',' || c == '\\') ? '_' : c;
  std::vector<const char*> argv = {"vziutil", "-o", options.c_str()};
  struct fuse_args args = FUSE_ARGS_INIT(int(argv.size()), const_cast<char**>(argv.data()));
  const struct fuse_operations ops = Operations();
  Served served{disc, messages};
  struct fuse* fuse = fuse_new(&args, &ops, sizeof ops, &served);
  fuse_opt_free_args(&args);  // what the library added to them
  if (!fuse || fuse_mount(fuse, folder.c_str()) != 0) {
    if (fuse) fuse_destroy(fuse);
    ShowMessage(*messages,
                CatalogueMessage(MessageId::MountFailed, japanese, imagePath.c_str(), folder.c_str()));
    return 1;
  }
  if (!foreground) {
    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    if (child < 0) {
      fuse_unmount(fuse);
      fuse_destroy(fuse);
      ShowMessage(*messages,
                  CatalogueMessage(MessageId::MountFailed, japanese, imagePath.c_str(), folder.c_str()));
      return 1;
    }
    if (child > 0) _exit(0);  // the mount is in place; the child serves it
    Detach();
  }
  struct fuse_session* session = fuse_get_session(fuse);
  int status = 0;
  if (fuse_set_signal_handlers(session) != 0) {
    status = 1;
  } else {
    fuse_loop_mt(fuse, 0);  // ends when unmounted or at a signal: both a clean end
    fuse_remove_signal_handlers(session);
  }
  fuse_unmount(fuse);
  fuse_destroy(fuse);
  return status;
}
