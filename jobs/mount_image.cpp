// Mounting an image (see mount_image.h).
#include "mount_image.h"

MountImage::MountImage(JobHost* host, uint32_t options, ConversionSettings* settings) : Job(host, options, settings) {}

FileOutcome MountImage::Run(const std::string& imagePath) {
  disc_ = MountedDisc::Open(imagePath, Options, *Settings, IsJapanese != 0);
  if (disc_) return FileOutcome::Done;
  Tell(MessageId::CannotOpenImage, imagePath);
  return FileOutcome::Failed;
}
