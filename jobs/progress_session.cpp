/*
 * Counts a job's finished bytes against a total and passes both to the host. The figures go there
 * only in verbose runs, while the writing flag is set and cleared in any run that writes.
 */
#include "progress_session.h"

#include "job_host.h"

void ProgressSession::Begin(int64_t total, bool writes) {
  begun_ = true;
  writes_ = writes;
  total_ = total > 0 ? total : 1;
  done_ = 0;
  if (verbose_) {
    ShowFraction();
    if (total > 0) host_->ShowProgress();
  }
  if (writes_) host_->SetWriting(true);
}

void ProgressSession::Add(int64_t bytes) {
  done_ += bytes;
  ShowFraction();
}

void ProgressSession::Drop(int64_t bytes) {
  // Held at 1 or more: dropping 500 of 500 leaves 1.
  total_ = total_ - bytes > 0 ? total_ - bytes : 1;
  ShowFraction();
}

void ProgressSession::ShowFile(const std::string& path) {
  if (verbose_) host_->ShowFileName(path);
}

void ProgressSession::ShowTrack(int number, int count) {
  if (verbose_) host_->ShowTrackCounter(number, count);
}

void ProgressSession::ShowBlocks(int64_t done, int64_t total) {
  if (verbose_) host_->ShowBlockCounter(done, total);
}

void ProgressSession::ShowFraction() {
  if (verbose_) host_->ShowFraction(done_, total_);
}

void ProgressSession::End() {
  // A second call, such as the destructor's after an explicit End, does nothing.
  if (!begun_) return;
  begun_ = false;
  if (writes_) host_->SetWriting(false);
  host_->HideProgress();
}
