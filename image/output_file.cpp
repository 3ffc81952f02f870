// Outputs born complete (see output_file.h).
#include "output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>

#include "byte_io.h"

namespace {

// O_EXCL fails on any existing name, links included, so nothing planted
// under the name is ever opened. The lock tells other runs the file is
// being written.
int CreateExclusive(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
  return fd;
}

// A plain file under the name that no run holds locked.
bool IsLeftover(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool leftover = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return leftover;
}

std::string RandomSuffix() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static thread_local std::mt19937 generator{std::random_device{}()};
  std::string s(6, 'x');
  for (char& c : s) c = kLetters[generator() % (sizeof kLetters - 1)];
  return s;
}

}  // namespace

int RenameNoReplace(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 1;
  if (errno != EINVAL && errno != ENOSYS) return 0;
  // A file system without the flag: a link fails on an existing name as the
  // flag would, and the old name is then dropped.
  if (link(from, to) != 0) return 0;
  unlink(from);
  return 1;
}

int OutputFile::Create(const std::string& finalPath) {
  Discard();
  finalPath_ = finalPath;
  leftoverPath_.clear();
  std::string name = finalPath + ".new";
  int fd = CreateExclusive(name);
  if (fd < 0 && errno == EEXIST) {
    if (IsLeftover(name)) leftoverPath_ = name;
    errno = EEXIST;
  }
  for (int attempt = 0; fd < 0 && errno == EEXIST && attempt < 100; attempt++) {
    name = finalPath + ".new-" + RandomSuffix();
    fd = CreateExclusive(name);
  }
  // A final name near the longest a name may be: a short one beside it.
  const std::string folder = finalPath.substr(0, finalPath.rfind('/') + 1);
  for (int attempt = 0; fd < 0 && (errno == ENAMETOOLONG || errno == EEXIST) && attempt < 100; attempt++) {
    name = folder + "vzi-" + RandomSuffix() + ".new";
    fd = CreateExclusive(name);
  }
  if (fd < 0) return 0;
  // Write-only: a seek of a stream that may read fills its buffer from
  // the file, which a copy made beside the stream (AppendDirect) would pay.
  file_ = AdoptBuffered(fd, "wb");
  if (!file_) {
    int error = errno;
    close(fd);
    unlink(name.c_str());
    errno = error;
    return 0;
  }
  temporaryPath_ = name;
  ownsTemporary_ = true;
  return 1;
}

int OutputFile::Commit(bool replaceExisting) {
  return Close(replaceExisting) && Rename(replaceExisting);
}

int OutputFile::Close(bool sync) {
  if (!file_) {
    errno = EBADF;
    return 0;
  }
  int error = 0;
  if (fflush(file_.get()) != 0 || (sync && fsync(fileno(file_.get())) != 0)) error = errno;
  if (file_.Close() != 0 && error == 0) error = errno;
  if (error == 0) return 1;
  Discard();
  errno = error;
  return 0;
}

int OutputFile::Rename(bool replaceExisting) {
  if (!ownsTemporary_ || file_) {
    errno = EBADF;
    return 0;
  }
  bool renamed = replaceExisting ? rename(temporaryPath_.c_str(), finalPath_.c_str()) == 0
                                 : RenameNoReplace(temporaryPath_.c_str(), finalPath_.c_str()) == 1;
  if (renamed) {
    ownsTemporary_ = false;
    return 1;
  }
  int error = errno;
  Discard();
  errno = error;
  return 0;
}

// ============================================================ sets

OutputFile* OutputSet::Add(const std::string& finalPath, bool replaceExisting) {
  auto file = std::make_unique<OutputFile>();
  if (!file->Create(finalPath)) return nullptr;
  files_.push_back({std::move(file), replaceExisting});
  return files_.back().file.get();
}

const OutputFile* OutputSet::Commit() {
  for (Member& m : files_)
    if (m.file->file() && !m.file->Close(m.replace)) return Failed(m);
  for (Member& m : files_)
    if (!m.file->CanTakeName(m.replace)) return Failed(m);
  for (size_t i = 0; i < files_.size(); i++) {
    if (files_[i].file->RenameKeepingReplaced(files_[i].replace)) continue;
    int error = errno;
    for (size_t k = i; k-- > 0;) files_[k].file->PutBack();
    errno = error;
    return Failed(files_[i]);
  }
  for (Member& m : files_) {
    m.file->DropReplaced();
    finalPaths_.push_back(m.file->finalPath());
  }
  files_.clear();
  return nullptr;
}

const OutputFile* OutputSet::Failed(Member& member) {
  int error = errno;
  failed_ = std::move(member.file);
  failed_->Discard();  // its names stay known
  files_.clear();      // the temporary files go with them; files renamed already stay
  errno = error;
  return failed_.get();
}

int OutputFile::CanTakeName(bool replaceExisting) const {
  struct stat st {};
  if (lstat(finalPath_.c_str(), &st) != 0) return 1;  // free (a folder that went shows at the rename)
  errno = !replaceExisting ? EEXIST : S_ISDIR(st.st_mode) ? EISDIR : 0;
  return errno == 0;
}

int OutputFile::RenameKeepingReplaced(bool replaceExisting) {
  replacedPath_.clear();
  struct stat st {};
  if (!replaceExisting || lstat(finalPath_.c_str(), &st) != 0) return Rename(false);
  if (!ownsTemporary_ || file_) {
    errno = EBADF;
    return 0;
  }
  // One step where the file system can: the old file takes the temporary
  // name, the new one the final name.
  if (renameat2(AT_FDCWD, temporaryPath_.c_str(), AT_FDCWD, finalPath_.c_str(), RENAME_EXCHANGE) == 0) {
    replacedPath_ = temporaryPath_;
    ownsTemporary_ = false;
    return 1;
  }
  if (errno != EINVAL && errno != ENOSYS) return 0;
  // Otherwise a second name for the old file, then the plain rename.
  for (int attempt = 0; attempt < 100 && replacedPath_.empty(); attempt++) {
    std::string name = finalPath_ + ".old-" + RandomSuffix();
    if (link(finalPath_.c_str(), name.c_str()) == 0)
      replacedPath_ = name;
    else if (errno != EEXIST)
      return 0;
  }
  if (Rename(true)) return 1;
  int error = errno;
  unlink(replacedPath_.c_str());
  replacedPath_.clear();
  errno = error;
  return 0;
}

void OutputFile::DropReplaced() {
  if (!replacedPath_.empty()) unlink(replacedPath_.c_str());
  replacedPath_.clear();
}

void OutputFile::PutBack() {
  if (!replacedPath_.empty())
    rename(replacedPath_.c_str(), finalPath_.c_str());
  else
    unlink(finalPath_.c_str());
  replacedPath_.clear();
}

void OutputFile::Discard() {
  file_.Close();
  if (ownsTemporary_) unlink(temporaryPath_.c_str());
  ownsTemporary_ = false;
}

std::vector<std::string> OutputSet::FinalPaths() const {
  std::vector<std::string> paths = finalPaths_;
  for (const Member& m : files_) paths.push_back(m.file->finalPath());
  return paths;
}
