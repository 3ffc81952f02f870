// LZ-coded streams read ahead and decoded on all cores (see the .cpp).
#pragma once

#include "disc_image.h"

// The next run of the current LZ-coded stream: result and run as
// DecodeLzChunk, the runs in file order.
int ReadLzRun(DiscImage* image, BlockRun* run);
// Forgets chunks read ahead (the worker threads stay for the next stream).
void DropLzReadAhead(DiscImage* image);
