// Verifies bytes as a VZI image, as -v does: every block read and decoded,
// raw sectors checked, the audio tracks' WAV files read (PCM, or an MP3
// decoded: the input's trailing WAV file, see fuzz_disc.h), the figures
// matched against a DAT file.
#include <cstdint>
#include <string>

#include "chunk_decoders.h"
#include "dat_catalogue.h"
#include "dispatch.h"
#include "fuzz_disc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetLzCutShortHandler([](const char*) {});
  std::string path = WriteFuzzDisc(data, size);
  static const std::string dat = [] {
    const char text[] =
        "<datafile><game name=\"g\"><rom name=\"g.bin\" size=\"2352\" "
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
  static const ConversionOptions options = [] {
    ConversionOptions o;
    o.verbose = false;
    return o;
  }();
  RunJob(Driver::VerifyImage, path, options, &host, &dats);
  return 0;
}
