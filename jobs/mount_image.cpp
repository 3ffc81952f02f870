// Mounting an image (see mount_image.h).
#include "mount_image.h"

#include "disc_formats.h"
#include "disc_image.h"
#include "layout_disc.h"
#include "layout_sectors.h"
#include "output_names.h"
#include "path_utils.h"

MountImage::MountImage(JobHost* host, const ConversionOptions& options) : Job(host, options) {}

void MountImage::KeepInputs(const DiscImage& image) {
  inputs_ = {image.path};
  for (int i = 0; i < image.trackCount; i++)
    if (!image.tracks[i].sourcePath.empty()) inputs_.push_back(image.tracks[i].sourcePath);
}

FileOutcome MountImage::Run(const std::string& imagePath) {
  // The sheet it shows names its BINs after the image, as -c does: a name
  // -c refuses would break the sheet's FILE lines.
  const std::string unquotable = UnquotableCharacter(BaseName(imagePath.c_str()));
  if (!unquotable.empty()) {
    Tell(MessageId::UnquotableName, imagePath, unquotable);
    return FileOutcome::Failed;
  }
  if (DiscFormatOf(imagePath)) {  // another tool's disc image: refusals told as packing tells them
    std::unique_ptr<DiscImage> table = NewDiscImage();
    std::unique_ptr<LayoutSectors> sectors = OpenLayoutDisc(*this, imagePath, table.get());
    if (!sectors) return FileOutcome::Failed;
    KeepInputs(*table);
    disc_ = MountedDisc::OpenLayout(std::move(table), std::move(sectors), Options, IsJapanese != 0);
    return FileOutcome::Done;
  }
  disc_ = MountedDisc::Open(imagePath, Options, IsJapanese != 0);
  if (disc_) {
    KeepInputs(disc_->blocks()->image());
    return FileOutcome::Done;
  }
  Tell(MessageId::CannotOpenImage, imagePath);
  return FileOutcome::Failed;
}
