// The options of one job: the ConversionFlags word built from the settings
// and the command-line switches.
#pragma once

#include <cstdint>

// ConversionFlags bits.
enum : uint32_t {
  CF_VERBOSE = 0x0001,
  CF_NO_XA_WARNING = 0x0002,
  CF_SHOW_INFO = 0x0004,
  CF_WRAP_MP3 = 0x0008,
  CF_BLOCK_2048 = 0x0010,
  CF_BLOCK_2336 = 0x0020,
  CF_BLOCK_2352 = 0x0040,
  CF_MANUAL_SETUP = 0x0100,
  CF_EDIT_TRACKS = 0x0200,
  CF_OVERWRITE = 0x0400,
  CF_MP3 = 0x2000,
};
