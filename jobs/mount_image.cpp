// Mounting an image (see mount_image.h).
#include "mount_image.h"

#include "disc_steps.h"

MountImage::MountImage(JobHost* host, const ConversionOptions& options) : Job(host, options) {}

// Opened as -c opens it, with the same checks and refusals told; read at
// random, as a program reading the mounted files reads.
FileOutcome MountImage::Run(const std::string& imagePath) {
  std::unique_ptr<DiscSource> disc = OpenDisc(*this, imagePath, VziSource::Access::AtRandom);
  if (!disc) return FileOutcome::Failed;
  disc_ = std::make_unique<MountedDisc>(std::move(disc), Options, IsJapanese != 0);
  return FileOutcome::Done;
}
