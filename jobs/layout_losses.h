// What an image of another tool's disc keeps otherwise than the disc: told
// before anything is written, on every packing path of a disc image.
#pragma once

struct DiscLayout;
class Job;

// Reports the reader's notes (gaps kept with the track before, gaps made
// anew, gaps left out), CD+G graphics, and a system area that is not empty.
void ReportLayoutLosses(Job& job, const DiscLayout& layout);
