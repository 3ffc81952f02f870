// Writes bytes as a VZI image to a CUE sheet with BIN files, as -c does:
// every track's sectors made, the audio tracks' WAV files read (the input's
// trailing WAV file, see fuzz_disc.h), the outputs then removed again. A
// file size limit stands in for a full disk, so that a table claiming
// hours of sectors costs a failed write instead of gigabytes.
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "chunk_decoders.h"
#include "conversion_options.h"
#include "dispatch.h"
#include "fuzz_disc.h"

namespace {

class FuzzSettings : public ConversionSettings {
 public:
  std::string TrackOutputFolder(const std::string&) const override { return Out(); }
  std::string ImageOutputFolder(const std::string&) const override { return Out(); }
  std::string Suffix2048() const override { return ".iso"; }
  std::string Suffix2336() const override { return ".xa"; }
  std::string Suffix2352() const override { return ".xa"; }
  static std::string Out() { return FuzzFolder() + "/out"; }
};

void LimitFileSize() {
  signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = rlim_t(16) << 20;
  setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    SetLzCutShortHandler([](const char*) {});
    LimitFileSize();
    return std::filesystem::create_directory(FuzzSettings::Out());
  }();
  (void)ready;
  std::string path = WriteFuzzDisc(data, size);
  QuietHost host;
  FuzzSettings settings;
  for (uint32_t options : {0u, uint32_t(kOptionSingleBin)}) {
    RunJob(Driver::ImageToCueBin, path, options, &settings, &host, nullptr);
    for (const auto& entry : std::filesystem::directory_iterator(FuzzSettings::Out()))
      std::filesystem::remove(entry.path());
  }
  return 0;
}
