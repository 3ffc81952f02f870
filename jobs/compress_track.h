// Packing data tracks compressed, for the jobs that write a new image.
#pragma once

#include <cstdio>
#include <string>

class Job;
struct DiscImage;

// Gives every data stream of 2048-byte blocks the run's coding (the
// settings', none without settings); with the verbose option on, says which
// raw tracks stay uncompressed.
void ChooseStreamCodings(Job& job, DiscImage* image);
// Packs the current stream's blocks from blocksDone on, read from source at
// its position (a cut-short last block completed with zeros), as a
// compressed stream. Result: true when the stream is complete; a failure is
// reported (a confirmed stop silently).
bool CompressDataTrack(Job& job, DiscImage* image, FILE* source, const std::string& sourcePath);
