// Decoders of one compressed chunk of a VZI track: a u16 header and its
// payload read from the image file at the current position, giving up to 16
// blocks in run->buffer. Both add the bytes they consume to image->position.
#pragma once

#include <cstdio>

#include "disc_image.h"

// LZ coding ("Compress"). Result: blocks decoded; 0 when the chunk has no
// terminator (its blocks are still in the run). trace, when given, receives
// a line per decoding step.
int DecodeLzChunk(DiscImage* image, BlockRun* run, FILE* trace);

// Deflate variant ("High Compress"). Result: blocks decoded, 0 on any failure.
int DecodeDeflateChunk(DiscImage* image, BlockRun* run);
