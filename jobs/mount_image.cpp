// Mounting an image (see mount_image.h).
#include "mount_image.h"

#include "disc_image.h"
#include "disc_steps.h"
#include "output_names.h"
#include "path_utils.h"

MountImage::MountImage(JobHost* host, const ConversionOptions& options) : Job(host, options) {}

void MountImage::KeepInputs(const DiscImage& image) {
  inputs_ = {image.path};
  for (int i = 0; i < image.trackCount; i++)
    if (!image.tracks[i].sourcePath.empty()) inputs_.push_back(image.tracks[i].sourcePath);
}

// Opened as -c opens it, with the same checks and refusals told; read at
// random, as a program reading the mounted files reads.
FileOutcome MountImage::Run(const std::string& imagePath) {
  // The sheet it shows names its BINs after the image, as -c does: a name
  // -c refuses would break the sheet's FILE lines.
  const std::string unquotable = UnquotableCharacter(BaseName(imagePath.c_str()));
  if (!unquotable.empty()) {
    Tell(MessageId::UnquotableName, imagePath, unquotable);
    return FileOutcome::Failed;
  }
  std::unique_ptr<DiscSource> disc = OpenDisc(*this, imagePath, VziSource::Access::AtRandom);
  if (!disc) return FileOutcome::Failed;
  KeepInputs(disc->Table());
  disc_ = std::make_unique<MountedDisc>(std::move(disc), Options, IsJapanese != 0);
  return FileOutcome::Done;
}
