// A CUE sheet's text through the reader; the files it may name lie beside it.
#include <memory>

#include "disc_layout.h"
#include "fuzz_file.h"
#include "sheet_fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool files = [] {
    static const uint8_t sector[2352] = {};
    WriteFuzzFile("a.bin", sector, sizeof sector);
    WriteFuzzFile("B.BIN", sector, 100);
    WriteSheetFiles();
    return true;
  }();
  (void)files;
  std::string path = WriteFuzzFile("disc.cue", data, size);
  auto layout = std::make_unique<DiscLayout>();
  // Both ways a caller reads: for an image (gaps fitted to it) and keeping them.
  const int flags = (size % 2 ? kReadDropHiddenAudio : 0) | (size % 4 >= 2 ? kReadKeepGaps : 0);
  ReadCueSheet(path.c_str(), layout.get(), flags, FakeSheetDecoder);
  for (int i = 0; i < layout->trackCount; i++) TrackPieces(*layout, i), TrackGapPieces(*layout, i);
  return 0;
}
