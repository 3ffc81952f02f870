// LZ ("Compress") chunk decoder.
#include "chunk_decoders.h"

// Not decodable yet: the run fails rather than pretend to succeed.
int DecodeLzChunk(DiscImage*, BlockRun* run, FILE*) {
  run->count = 0;
  return 0;
}
