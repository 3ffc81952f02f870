// Compressed streams read ahead and decoded on all cores (see the .cpp).
#pragma once

#include "disc_image.h"

// The next run of the current LZ-coded stream: result and run as
// DecodeLzChunk, the runs in file order.
int ReadLzRun(DiscImage* image, BlockRun* run);
// The next run of the current High Compress stream: result, run and the
// image's window afterwards as DecodeDeflateChunk, the runs in file order.
int ReadDeflateRun(DiscImage* image, BlockRun* run);
// Forgets chunks read ahead (the worker threads stay for the next stream).
void DropReadAhead(DiscImage* image);
