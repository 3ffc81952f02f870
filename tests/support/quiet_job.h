// A job that does nothing of its own, for tests of what every job shares:
// the messages, the progress and the output helpers of the Job base.
#pragma once

#include <string>

#include "job.h"

class QuietJob : public Job {
 public:
  explicit QuietJob(JobHost* host) : Job(host, Quiet()) {}

 protected:
  static ConversionOptions Quiet() {
    ConversionOptions o;
    o.verbose = false;
    return o;
  }
  FileOutcome Run(const std::string&) override { return FileOutcome::Done; }
};
