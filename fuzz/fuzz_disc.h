// For the targets that run a whole job over an image with its audio tracks:
// a host that shows nothing and agrees to everything, and one input split
// into the image and the WAV file its audio tracks name.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "disc_image.h"
#include "fuzz_file.h"
#include "job_host.h"

class QuietHost : public JobHost {
 public:
  void ShowProgress() override {}
  void HideProgress() override {}
  void ShowFileName(const std::string&) override {}
  void ShowTrackCounter(int, int) override {}
  void HideTrackCounter() override {}
  void ShowBlockCounter(int64_t, int64_t) override {}
  void ShowFraction(int64_t, int64_t) override {}
  void SetWriting(bool) override {}
  bool StopConfirmed() override { return false; }
  bool Japanese() const override { return false; }
  int Tell(const MessageRequest&) override { return kIdOk; }
  bool ReviewTrackList(DiscImage*, int) override { return false; }
  void RawTrackDeclined() override {}
  void AddReportLine(const std::string&) override {}
};

// The input is an image, optionally followed by a WAV file: the first
// "RIFF" past the image header begins it (seeds without one are images
// alone). The image is written as image.vzi, and the WAV under the name of
// every audio track of the image (all in the fuzz folder: the reader keeps
// a stored name's last component only). Returns the image's path; the WAV
// files of the input before are removed first.
inline std::string WriteFuzzDisc(const uint8_t* data, size_t size) {
  static std::vector<std::string> placed;
  for (const std::string& p : placed) std::filesystem::remove(p);
  placed.clear();
  constexpr size_t kHeaderBytes = 156;
  size_t imageSize = size;
  for (size_t i = kHeaderBytes; i + 4 <= size; i++)
    if (memcmp(data + i, "RIFF", 4) == 0) {
      imageSize = i;
      break;
    }
  std::string path = WriteFuzzFile("image.vzi", data, imageSize);
  if (imageSize == size) return path;
  auto image = NewDiscImage();
  if (!OpenImage(path.c_str(), image.get())) return path;
  const std::string folder = FuzzFolder() + "/";
  for (int i = 0; i < image->trackCount; i++) {
    const std::string& wav = image->tracks[i].sourcePath;
    if (image->tracks[i].type != kTrackAudio || wav.rfind(folder, 0) != 0 || wav == path) continue;
    std::string name = wav.substr(folder.size());
    if (name.empty() || name.find('/') != std::string::npos) continue;
    placed.push_back(WriteFuzzFile(name.c_str(), data + imageSize, size - imageSize));
  }
  CloseImage(image.get());
  return path;
}
