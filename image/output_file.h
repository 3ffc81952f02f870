// Every output is born complete: it is written under a unique temporary name
// beside its final name and takes that name in one rename, only when it is
// complete. The temporary file is created with O_CREAT|O_EXCL|O_NOFOLLOW, so
// a link or file planted under its name is never followed or overwritten;
// the rename replaces an existing file only when the caller says the user
// agreed to it, and the new file reaches the disk (fsync) before it does.
// An OutputFile that is neither committed nor kept removes its temporary
// file when it goes away, also when a run is ended by an exception. While
// it is written, the temporary file is locked (flock): a NAME.new that
// nobody holds was left by a run that was killed, and is named as such.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "byte_io.h"

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file for finalPath (finalPath + ".new", or a
  // unique variant of it when that name is taken, or a short unique name in
  // the same folder when those would be longer than a name may be).
  // Result 1, or 0 with errno.
  int Create(const std::string& finalPath);
  // After Create: finalPath + ".new" when it was there already and no run
  // is writing it (a killed run's unfinished file, left as it is), else "".
  const std::string& leftoverPath() const { return leftoverPath_; }
  // The stream to write to (bulk-data buffered); null before Create.
  FILE* file() const { return file_.get(); }
  const std::string& finalPath() const { return finalPath_; }
  // The temporary file's name; still known after a Commit that failed.
  const std::string& temporaryPath() const { return temporaryPath_; }

  // Closes the stream (a full disk may show only here) and gives the file
  // its final name. replaceExisting: an existing file under that name is
  // replaced (after an fsync of the new one); otherwise an existing name
  // fails with EEXIST. Result 1, or 0 with errno and the temporary file
  // removed.
  int Commit(bool replaceExisting);
  // Commit in two steps, for a set of outputs: Close (with an fsync when
  // `sync`) and then Rename. Each: 1, or 0 with errno and the temporary
  // file removed.
  int Close(bool sync);
  int Rename(bool replaceExisting);
  // For a set: 1 when the final name can be taken now (free, or a file
  // that may be replaced); 0 with errno (EEXIST, EISDIR) otherwise.
  int CanTakeName(bool replaceExisting) const;
  // Rename keeping the file it replaces under a name of its own until
  // DropReplaced (success of the whole set) or PutBack (the set failed):
  // PutBack gives the final name its old file again, or frees it when
  // there was none.
  int RenameKeepingReplaced(bool replaceExisting);
  void DropReplaced();
  void PutBack();
  // Closes and removes the temporary file (nothing when committed).
  void Discard();

 private:
  std::string finalPath_, temporaryPath_, leftoverPath_;
  std::string replacedPath_;    // after RenameKeepingReplaced: the file it replaced, "" when none
  bool ownsTemporary_ = false;  // the file under temporaryPath_ is ours to remove
  BufferedFile file_;
};

// Several outputs that are one (a sheet and the files it names): each is
// written under its temporary name, and only when every one is complete do
// they take their names, in the order they were added (the sheet, added
// last, last). Until then no file the user has is touched; a failure, or a
// set that goes away uncommitted, removes only the temporary files. A set
// is replaced whole or not at all: every name is checked before the first
// rename, and a rename that fails all the same puts the files renamed
// before it back.
class OutputSet {
 public:
  // A new member: the temporary file for finalPath, which replaces an
  // existing file only when `replaceExisting`. Null, with errno, on failure.
  OutputFile* Add(const std::string& finalPath, bool replaceExisting);
  // Closes every member still open, checks that every name can be taken,
  // then renames each. Null when all took their names; otherwise the member
  // that failed (errno tells why), the other temporary files removed and
  // every final name as it was before.
  const OutputFile* Commit();
  // The members' final names, in the order they were added.
  std::vector<std::string> FinalPaths() const;

 private:
  struct Member {
    std::unique_ptr<OutputFile> file;
    bool replace;
  };
  const OutputFile* Failed(Member& member);
  std::vector<Member> files_;
  std::unique_ptr<OutputFile> failed_;   // kept for its names
  std::vector<std::string> finalPaths_;  // of the members committed
};

// Renames `from` to `to` unless `to` exists (EEXIST). Result 1, or 0 with errno.
int RenameNoReplace(const char* from, const char* to);
