/*
 * Assembles VZI test images in memory, with sector and WAV data to go with them. HeaderBytes lays
 * down the first 156 bytes; the two image functions enlarge that buffer and set their fields at
 * fixed offsets, mostly through PutLE. The pattern functions compute bytes from block number and
 * position, so a misplaced read shows up as a wrong value.
 */
#include "image_builder.h"

#include <cstring>

#include "sector_synthesis.h"

// Zero-fills up to the field's end when the buffer is shorter and never shrinks it, so PcmWav can
// append with it as well as overwrite.
void PutLE(Bytes* to, size_t at, uint32_t value, int bytes) {
  if (to->size() < at + bytes) to->resize(at + bytes, 0);
  for (int i = 0; i < bytes; i++) (*to)[at + i] = uint8_t(value >> (8 * i));
}

void Append(Bytes* to, const Bytes& more) {
  to->insert(to->end(), more.begin(), more.end());
}

Bytes HeaderBytes(uint16_t layout, uint32_t totalBytes, const std::string& description) {
  Bytes b(156, 0);
  PutLE(&b, 0, layout, 2);
  PutLE(&b, 4, 0x8000, 4);
  PutLE(&b, 8, totalBytes, 4);
  memcpy(&b[12], description.data(), description.size() < 128 ? description.size() : 128);
  memcpy(&b[140], "VZI V1.0", 8);
  return b;
}

Bytes MultiTrackImage(const std::vector<SlotSpec>& slots, uint8_t firstStreamTrack, uint8_t leadTracks,
                      uint32_t totalMsf) {
  Bytes b = HeaderBytes(5, 0);
  b.resize(10102, 0);
  b[156] = firstStreamTrack;
  b[157] = leadTracks ? leadTracks : uint8_t(slots.size());
  PutLE(&b, 158, totalMsf, 4);
  for (size_t i = 0; i < slots.size(); i++) {
    const SlotSpec& s = slots[i];
    PutLE(&b, 162 + 5 * i, s.startMsf, 4);
    b[162 + 5 * i + 4] = s.flags;
    // At most 70 slots fit: their 5-byte entries end at 162 + 350 = 512, where these 137-byte
    // records begin, and the records end at 512 + 9590 = 10102.
    size_t r = 512 + 137 * i;
    PutLE(&b, r, s.startBlock, 4);
    PutLE(&b, r + 4, s.endBlock, 4);
    b[r + 8] = s.mode;
    // Offset and name share the bytes from r + 9; a full 128-byte name ends where the next record
    // starts.
    if (s.flags & 0x40)
      PutLE(&b, r + 9, s.dataOffset, 4);
    else
      memcpy(&b[r + 9], s.name.data(), s.name.size() < 128 ? s.name.size() : 128);
  }
  return b;
}

Bytes SingleTrackImage(uint16_t layout, uint32_t totalBytes, uint8_t lengthValid, uint32_t blockCount) {
  Bytes b = HeaderBytes(layout, totalBytes);
  b.resize(512, 0);
  b[156] = lengthValid;
  PutLE(&b, 158, blockCount, 4);
  if (layout == 2 || layout == 3 || layout == 8) b.resize(1316, 0);
  if (layout == 2) b.resize(1316 + 32768, 0xEE);  // stored system area, skipped by readers
  return b;
}

Bytes NumberedBlocks(int firstBlock, int count, int blockSize) {
  Bytes b(size_t(count) * blockSize);
  for (int k = 0; k < count; k++)
    for (int j = 0; j < blockSize; j++) b[size_t(k) * blockSize + j] = uint8_t((firstBlock + k) * 7 + j);
  return b;
}

Bytes PcmWav(uint32_t dataBytes, uint32_t byteRate) {
  Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0};
  PutLE(&b, 4, 36 + dataBytes, 4);
  PutLE(&b, 24, 44100, 4);
  PutLE(&b, 28, byteRate, 4);
  Append(&b, Bytes{4, 0, 16, 0, 'd', 'a', 't', 'a'});
  PutLE(&b, 40, dataBytes, 4);
  b.resize(44 + size_t(dataBytes), 0);
  return b;
}

Bytes RawSectors(uint32_t first, int count, int mode) {
  Bytes out;
  for (int k = 0; k < count; k++) {
    Bytes s(2352, 0);
    BuildSectorHead(s.data(), first + uint32_t(k), mode);
    // Starts at 16 in either mode, so a mode 2 subheader holds pattern bytes too: block 2 has 2 *
    // 13 + 16 = 42 there.
    for (int j = 16; j < 2352; j++) s[size_t(j)] = uint8_t((first + uint32_t(k)) * 13 + uint32_t(j));
    Append(&out, s);
  }
  return out;
}

Bytes Cut(const Bytes& sectors, int offset, int size) {
  Bytes out;
  for (size_t at = 0; at < sectors.size(); at += 2352)
    out.insert(out.end(), sectors.begin() + at + offset, sectors.begin() + at + offset + size);
  return out;
}
