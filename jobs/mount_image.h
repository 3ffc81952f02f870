// Mounting an image: the job's part is opening it as the files -c and
// extraction would write for it with this run's options (mounted_disc.h);
// the FUSE front end (mount/) then serves them until the mount ends. The
// image is opened as -c opens it, its track table checked.
#pragma once

#include <memory>
#include <string>

#include "job.h"
#include "mounted_disc.h"

class MountImage : public Job {
 public:
  MountImage(JobHost* host, const ConversionOptions& options);
  // The opened image's files, after Run gave Done.
  std::unique_ptr<MountedDisc> TakeDisc() { return std::move(disc_); }

 protected:
  FileOutcome Run(const std::string& imagePath) override;

 private:
  std::unique_ptr<MountedDisc> disc_;
};
