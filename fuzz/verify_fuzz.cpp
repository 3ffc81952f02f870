// Verifies bytes as a VZI image, as -v does: every block read and decoded,
// raw sectors checked, the audio tracks' WAV files looked for, the figures
// matched against a DAT file.
#include <cstdint>
#include <string>

#include "chunk_decoders.h"
#include "dat_catalogue.h"
#include "dispatch.h"
#include "fuzz_file.h"
#include "job_host.h"

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetLzCutShortHandler([](const char*) {});
  std::string path = WriteFuzzFile("image.vzi", data, size);
  static const std::string dat = [] {
    const char text[] = "<datafile><game name=\"g\"><rom name=\"g.bin\" size=\"2352\" "
                        "sha1=\"0000000000000000000000000000000000000000\"/></game></datafile>";
    return WriteFuzzFile("g.dat", reinterpret_cast<const uint8_t*>(text), sizeof text - 1);
  }();
  static DatCatalogue dats;
  static bool loaded = [] {
    std::string error;
    return dats.Load(dat, &error);
  }();
  (void)loaded;
  QuietHost host;
  RunJob(Driver::VerifyImage, path, 0, nullptr, &host, &dats);
  return 0;
}
