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

std::string Out() {
  return FuzzFolder() + "/out";
}

// Every output in Out(), no progress.
ConversionOptions FuzzOptions(bool singleBin) {
  ConversionOptions o;
  o.trackFolderMode = 0;
  o.trackFolderName = Out();
  o.rawBlockSize = 2352;
  o.verbose = false;
  o.singleBin = singleBin;
  return o;
}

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
    return std::filesystem::create_directory(Out());
  }();
  (void)ready;
  std::string path = WriteFuzzDisc(data, size);
  QuietHost host;
  for (bool singleBin : {false, true}) {
    RunJob(Driver::ImageToCueBin, path, FuzzOptions(singleBin), &host, nullptr);
    for (const auto& entry : std::filesystem::directory_iterator(Out()))
      std::filesystem::remove(entry.path());
  }
  return 0;
}
