// LZ ("Compress") chunk encoder: the coding DecodeLzPayload reads. Each
// chunk stands alone, so chunks can be encoded on as many threads as there
// are; one LzCoder per thread holds the tables it reuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct LzCoder {
  std::vector<int32_t> head;        // newest item whose first three bytes hash here; -1 none
  std::vector<int32_t> chain;       // per item: the previous item with the same hash
  std::vector<int32_t> itemStarts;  // per item: its first byte in the chunk
};

// Encodes size bytes (at most 32768) as one payload ending with the
// terminator. out must hold limit + kLzEncodeSlack bytes. Result: the payload
// bytes, or 0 when the payload would be longer than limit (the caller then
// stores the chunk).
constexpr size_t kLzEncodeSlack = 512;
size_t EncodeLzChunkPayload(LzCoder* encoder, const uint8_t* data, size_t size, uint8_t* out, size_t limit);
