// What became of one file of a run: the answer of every job, read by the
// dispatcher to decide whether the run goes on.
#pragma once

enum class FileOutcome {
  Done,      // the file's work is complete
  Failed,    // this file failed and was told; the files after it still run
  RunEnded,  // nothing more of the run may happen (a refused question, a failure to see first)
  Skipped,   // the user declined its work: nothing failed, nothing more was written
};
