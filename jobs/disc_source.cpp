// What every disc source shares (see disc_source.h).
#include "disc_source.h"

#include <cstring>
#include <vector>

#include "cd_sectors.h"
#include "sector_synthesis.h"

bool DiscSource::ReadUserData(int track, int64_t first, int64_t count, uint8_t* out, ReadFault* fault) {
  // One buffer a thread, so concurrent reads never share it; its capacity is kept between calls.
  thread_local std::vector<uint8_t> sectors;
  sectors.resize(size_t(count) * kCdSectorBytes);
  const bool read = Read(track, first, count, sectors.data(), fault);
  // After a failure only the sectors before the fault are copied: first 100, fault->block 103
  // gives 3.
  const int64_t whole = read ? count : fault->block - first;
  for (int64_t i = 0; i < whole; i++)
    memcpy(out + i * 2048, sectors.data() + i * kCdSectorBytes + kSectorHeadBytes, 2048);
  return read;
}
