// Mounting an image (see mount_image.h).
#include "mount_image.h"

#include "disc_formats.h"
#include "disc_image.h"
#include "layout_disc.h"
#include "layout_sectors.h"

MountImage::MountImage(JobHost* host, const ConversionOptions& options) : Job(host, options) {}

FileOutcome MountImage::Run(const std::string& imagePath) {
  if (DiscFormatOf(imagePath)) {  // another tool's disc image: refusals told as packing tells them
    std::unique_ptr<DiscImage> table = NewDiscImage();
    std::unique_ptr<LayoutSectors> sectors = OpenLayoutDisc(*this, imagePath, table.get());
    if (!sectors) return FileOutcome::Failed;
    disc_ = MountedDisc::OpenLayout(std::move(table), std::move(sectors), Options, IsJapanese != 0);
    return FileOutcome::Done;
  }
  disc_ = MountedDisc::Open(imagePath, Options, IsJapanese != 0);
  if (disc_) return FileOutcome::Done;
  Tell(MessageId::CannotOpenImage, imagePath);
  return FileOutcome::Failed;
}
