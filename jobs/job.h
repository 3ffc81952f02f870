// A job: one conversion of one file of the run (extract an image's tracks,
// pack track files or another tool's disc image, edit an image's tracks,
// wrap an MP3 file, write CUE/BIN, verify). Every job is a class of its own
// on this small base, which holds what they all share: the host through
// which the job reaches the person, the options of the file, the messages of
// the catalogue, the progress session and the output helpers. A job never
// ends the process; it returns what became of its file, and the dispatcher
// decides what ends the run.
//
// Writing a new job:
//  1. A class `FooBar : public Job` in jobs/foo_bar.h and jobs/foo_bar.cpp,
//     its file opening with what the job does; its constructor passes the
//     host and the options on to Job.
//  2. It overrides `Run(path)`: Done when the file's work is complete,
//     Failed when this file failed (the files after it still run),
//     RunEnded when nothing more of the run may happen (a refused question,
//     a failure the user must see before anything else is written). Every
//     failure is told (`Show...`) before Run returns; a confirmed stop is
//     silent.
//  3. Progress: `Progress().Begin(totalBytes)` once the work is known, then
//     `Progress().Add(bytes)` as it is done, and `Stopped()` after each group
//     of work (true: the user confirmed a stop; clean up and return). The
//     session ends by itself when the job ends.
//  4. Outputs are born complete: an OutputFile per file, committed last;
//     `AskOverwrite` before replacing a file the user has, `SpaceFor` before
//     the first byte of a large output; `Wrote` after each commit.
//  5. A new text goes into the message catalogue (both languages) and is
//     told with `Tell(MessageId::Foo, args...)`.
//  6. The dispatcher names the job in RunJob (dispatch.cpp); a new switch
//     also goes to the dispatcher, --help, the manual page and completion.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "conversion_options.h"
#include "file_outcome.h"
#include "job_host.h"
#include "message_catalogue.h"
#include "progress_session.h"

struct DiscImage;
class OutputFile;

class Job {
 public:
  Job(JobHost* host, const ConversionOptions& options);
  virtual ~Job() = default;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // Runs the job on one file of the run and ends its progress; the
  // dispatcher's only call.
  FileOutcome Start(const std::string& path);

  const ConversionOptions Options;  // of this file, output folders and suffixes among them
  int IsJapanese;

  JobHost* Host() const { return host_; }
  // A file written for the user (committed under its final name): listed
  // to the host when the job ends, if it is still there.
  void Wrote(const std::string& path) { written_.push_back(path); }
  bool Verbose() const { return Options.verbose; }
  ProgressSession& Progress() { return progress_; }
  // The end of a group of work: true when a stop was asked for and the
  // user confirmed it.
  bool Stopped();  // a termination signal stops without a question

  // ---- output helpers
  // True when the folder's file system has `bytes` free (or cannot tell);
  // otherwise the message names `path` and the figures.
  bool SpaceFor(const std::string& folder, int64_t bytes, const std::string& path);
  enum class CopyResult { Done, Stopped, WriteFailed };
  // Appends `bytes` of the descriptor `in` from `offset` to `out`, by the
  // kernel, in groups of 16 MiB; after each group the progress is advanced,
  // `copiedSoFar` told the bytes copied so far and the stop is polled.
  // *copied gets the bytes copied (fewer when `in` ends first).
  CopyResult AppendDirect(int in, int64_t offset, int64_t bytes, FILE* out, int64_t* copied,
                          const std::function<void(int64_t)>& copiedSoFar);

  // ---- the message catalogue
  // Tells message `id`, its text formatted with `args` (strings and
  // integers, as its text names them); the answer, kIdOk or kIdCancel.
  template <typename... Args>
  int Tell(MessageId id, const Args&... args) {
    return host_->Tell(CatalogueMessage(id, IsJapanese != 0, args...));
  }
  // The user declined the file's work (kept an existing file, would not
  // leave out sound before track 1): told, and the file counts as skipped,
  // not failed, whatever the job returns after it.
  template <typename... Args>
  void Declined(MessageId id, const Args&... args) {
    Tell(id, args...);
    declined_ = true;
  }
  // The messages that choose their text or arguments.
  // A failed rename by its errno: the target exists, the source is missing,
  // another device, or another reason.
  void ShowRenameFailed(int errorCode, const std::string& fromPath, const std::string& toPath);
  // A failed write of `path`, with the reason when the system gave one
  // (`error`, an errno value; 0: none known).
  void ShowWriteFailed(const std::string& path, int error = errno);
  void ShowOverlappingTracks(const DiscImage* image, int first, int second);
  // After OutputFile::Create: names the unfinished file a killed run left
  // beside the output, if there is one.
  void ShowLeftover(const OutputFile& out);
  // After OutputFile::Commit failed: what happened (a full disk, the name
  // taken meanwhile by another program).
  void ShowCommitFailed(const OutputFile& out);
  // The track table check of -v, made before anything is written: false,
  // with its fault lines told, when the table of `image` (shown as `path`)
  // is damaged.
  bool TrackTableSound(const DiscImage* image, const std::string& path);
  // True when `output` is none of `inputs` (by device and inode); otherwise
  // says so. Made before the question whether to replace it.
  bool NotAnInput(const std::string& output, const std::vector<std::string>& inputs);
  // A sheet's refusal (kSheet* of disc_layout.h) naming its line; the name
  // is the word or file concerned, count the stretches or sectors.
  void ShowSheetRefusal(const std::string& sheet, int reason, int line, int track, int64_t count,
                        const std::string& name);
  // What an image keeps otherwise than the sheet (kNote* of disc_layout.h).
  void ShowLayoutNote(const std::string& sheet, int kind, int track, int64_t sectors);

 protected:
  // The job's work on one file (see "Writing a new job" above).
  virtual FileOutcome Run(const std::string& path) = 0;

 private:
  JobHost* host_;
  ProgressSession progress_;
  std::vector<std::string> written_;
  bool declined_ = false;
};
