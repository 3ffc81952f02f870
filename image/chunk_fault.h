// Why a chunk of a compressed track cannot be handed out. The format keeps
// no checksum, so these are all a reader can see: a chunk is whole when it
// decodes to every block it covers from exactly the bytes its header
// announces, and nothing it refers to is damaged. The decoders say which
// rule a chunk broke, and the reader keeps it for the message.
#pragma once

#include <cstdint>

enum class ChunkFault : uint8_t {
  None,
  CutShort,         // the image file ends inside the chunk (or before its header)
  Short,            // it decodes to fewer blocks than it covers
  Trailing,         // its coding ends before the bytes its header announces
  PastPayload,      // its coding reads past the bytes its header announces
  NoTerminator,     // LZ: the payload ends without the terminator
  BadReference,     // LZ: a match names an item that does not exist
  Overflow,         // LZ: a literal or match runs past the chunk's 16 blocks
  BadBlockType,     // High Compress: the block header is not 3 or 7
  TooManyCodes,     // High Compress: more than 286 literal/length or 64 distance codes
  BadLengthCode,    // High Compress: the code-length code is empty, over-subscribed or incomplete
  BadRepeat,        // High Compress: a repeat runs past the code lengths
  BadLiteralCode,   // High Compress: the literal/length code is not a complete code
  BadDistanceCode,  // High Compress: the distance code is not a complete code
  TablesTooLarge,   // High Compress: the codes' tables exceed the format decoder's arena
  BadSymbol,        // High Compress: a code without a meaning (literal/length 286, 287)
  WindowDamaged,    // High Compress: it refers to bytes that a damaged chunk before it left
  Unplaced,         // it lies behind a damaged chunk whose length cannot be trusted
  BadLength,        // the chunk after it is not where its header's length leads
};
