// A TOC sheet's text through the reader; the files it may name lie beside it.
#include <memory>

#include "disc_layout.h"
#include "fuzz_file.h"
#include "sheet_fuzz_files.h"

// Nothing is checked here beyond running to the end: the parsed layout is only walked track by
// track.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once, at the first input; later calls in the same process find these files in place.
  static const bool files = [] {
    static const uint8_t sectors[4 * 2352] = {};
    WriteFuzzFile("a.bin", sectors, sizeof sectors);
    // 3000 bytes are one sector of 2352 and 648 bytes over, so a file that is no whole number of
    // sectors is met too.
    WriteFuzzFile("B.CDR", sectors, 3000);
    static const uint8_t wav[44 + 2352] = {'R', 'I', 'F',  'F',  0x2C, 0x09, 0,    0,    'W',  'A', 'V',
                                           'E', 'f', 'm',  't',  ' ',  16,   0,    0,    0,    1,   0,
                                           2,   0,   0x44, 0xAC, 0,    0,    0x10, 0xB1, 2,    0,   4,
                                           0,   16,  0,    'd',  'a',  't',  'a',  0x30, 0x09, 0,   0};
    WriteFuzzFile("c.wav", wav, sizeof wav);
    WriteSheetFiles();
    return true;
  }();
  (void)files;
  std::string path = WriteFuzzFile("disc.toc", data, size);
  auto layout = std::make_unique<DiscLayout>();
  // The input's length picks the flags, so all four combinations occur: length 4 gives neither, 5
  // the first, 6 the second, 7 both.
  ReadTocSheet(path.c_str(), layout.get(),
               (size % 2 ? kReadDropHiddenAudio : 0) | (size % 4 >= 2 ? kReadKeepGaps : 0));
  for (int i = 0; i < layout->trackCount; i++) TrackPieces(*layout, i);
  return 0;
}
