// What an image of another tool's disc keeps otherwise than the disc: told
// before anything is written, on every packing path of a disc image, and
// what -c, --chd and the mount give otherwise than the disc.
#pragma once

#include <cstdint>

struct DiscLayout;
class Job;

// Reports the reader's notes (gaps kept with the track before or starting
// their track, gaps made anew, audio filled up to a sector, what the sheet
// says beyond the sectors: one line a kind), CD+G graphics, a data track's
// sub-channel, and a system area that is not empty.
// `intoImage` false: for the disc's sectors as -c, --chd and the mount give
// them, which keep the system area.
void ReportLayoutLosses(Job& job, const DiscLayout& layout, bool intoImage = true);
// The first sector of a data track 1's system area (its first 16 sectors,
// which an image never stores) that does not come back when the image is
// read, plus one; 0 when all do.
int64_t SystemAreaDiffers(const DiscLayout& layout);
