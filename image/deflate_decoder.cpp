// High Compress (deflate variant) chunk decoder.
#include "chunk_decoders.h"

// Not decodable yet: the run fails rather than pretend to succeed.
int DecodeDeflateChunk(DiscImage*, BlockRun* run) {
  run->count = 0;
  return 0;
}
