/*
 * Maps a layout's recorded refusal to a ReadResult.
 */
#include "disc_layout.h"

// Never Ok: anything but kRefusedVersion gives Damaged.
ReadResult RefusalResult(const DiscLayout& layout) {
  return layout.refusal == kRefusedVersion ? ReadResult::UnsupportedVersion : ReadResult::Damaged;
}
