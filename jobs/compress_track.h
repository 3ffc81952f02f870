// Packing data tracks compressed, for the jobs that write a new image.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "conversion_options.h"

class Job;
struct DiscImage;

// The coding the settings ask of packing (none without settings).
PackCompression PackingCompression(const Job& job);

// Gives every data stream of 2048-byte blocks the run's coding (the
// settings', none without settings); with the verbose option on, says which
// raw tracks stay uncompressed.
void ChooseStreamCodings(Job& job, DiscImage* image);
// Packs the current stream's blocks from blocksDone on, read from source at
// its position (a cut-short last block completed with zeros), as a
// compressed stream. Result: true when the stream is complete; a failure is
// reported (a confirmed stop silently).
bool CompressDataTrack(Job& job, DiscImage* image, FILE* source, const std::string& sourcePath);

// Where CompressBlocks takes the blocks from: it fills `blocks` (zeros
// beforehand, so a cut-short block ends in zeros) with up to `wanted` blocks
// of 2048 bytes and gives the count, a part block counting whole; fewer
// than wanted when the source ended; -1 when it refuses to go on (its
// owner knows why).
using BlockReader = std::function<int64_t(uint8_t* blocks, int64_t wanted)>;
enum class CompressEnd { Done, Failed, Refused };
// CompressDataTrack with the blocks from `read`; each block counts
// `sourceBlockBytes` of progress (the bytes of the source it came from).
// Failed: told (a confirmed stop silently); Refused: the reader refused,
// nothing told, the stream unfinished.
CompressEnd CompressBlocks(Job& job, DiscImage* image, const BlockReader& read, int sourceBlockBytes,
                           const std::string& sourcePath);
