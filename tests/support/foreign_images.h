// Generators of DiscJuggler (.cdi) and Nero (.nrg) files for tests: the
// descriptor layouts the readers must understand, written field by field
// from their documented form (no such files are at hand from the tools).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_files.h"

// ---- DiscJuggler

struct CdiTrackSpec {
  uint32_t pregap, length, mode, start, total, sizeCode;
  uint32_t totalAgain;  // normally equal to total
  std::string name = "track";
};

// A CDI file: dataBytes of sector data, then the descriptor in layout 1..5,
// then the u32 offset of the descriptor.
Bytes MakeCdi(int layout, const std::vector<std::vector<CdiTrackSpec>>& sessions, size_t dataBytes);

// The descriptor of the later programs, ending in a version word and the
// descriptor's offset: version 0x80000006 (3.5 and 4: offset counted back from
// the end), 0x80000005 (3.0) or 0x80000004 (2.0: from the start, without the
// later fields). sectors are the file's track data.
struct CdiTrackV35 {
  uint32_t pregap, length, mode, start, sizeCode;
  bool version4Marker = false;  // the 0x80000000 field with its 8 more bytes
  bool extraBlock = false;      // the 0xFFFFFFFF value with 78 more bytes
};
Bytes MakeCdiVersioned(uint32_t version, const std::vector<std::vector<CdiTrackV35>>& sessions,
                       const Bytes& sectors);

// ---- MDS descriptor (its sectors lie in a separate .mdf file)

struct MdsTrack {
  uint8_t mode;        // 0xA9 audio, 0xAA mode 1, 0xAB mode 2 ...
  uint8_t subChannel;  // 8: 96 bytes after each sector
  uint8_t control;     // ADR/control byte
  uint8_t point;       // track number
  uint16_t sectorSize;
  uint32_t start;   // sector of index 1
  uint64_t offset;  // in the data file
  uint32_t pregap, length;
};
// A descriptor of version major.minor; each session gets the three entries
// (0xA0-0xA2) that are not tracks before its tracks. dataName is the file
// name its footers carry ("*.mdf" for the descriptor's own name); wide
// writes it in UTF-16.
Bytes MakeMds(int major, int minor, const std::vector<std::vector<MdsTrack>>& sessions,
              const std::string& dataName, bool wide = false);

// ---- Nero

struct NrgCue {
  uint8_t control, track, index;  // track and index as written (BCD)
  int sector;                     // disc address incl. the 150 lead-in sectors
};
struct NrgDao {
  uint16_t sectorSize;
  uint32_t offset;
};
struct NrgEtnf {
  uint32_t offset, size, mode, start;
};

// Version 2 chunks: CUEX with signed LBAs (sector = disc sector, lead-in -150),
// DAOX with 64-bit offsets, ETN2 with 64-bit offset and length.
struct NrgDaoX {
  uint16_t sectorSize;
  uint8_t mode;
  uint64_t index0, index1, end;
};
Bytes NrgCuex(const std::vector<NrgCue>& entries);
Bytes NrgDaox(const std::vector<NrgDaoX>& tracks);
Bytes NrgEtn2Chunk(const std::vector<NrgEtnf>& tracks);
// Sectors, the chunks, then the footer: "NER5" + BE64 offset (version 2) or
// "NERO" + BE32 offset (version 1).
Bytes MakeNrgWithFooter(const Bytes& sectors, const std::vector<Bytes>& chunks, int version);

Bytes NrgCues(const std::vector<NrgCue>& entries);
Bytes NrgDaoi(const std::vector<NrgDao>& tracks);
Bytes NrgEtnfChunk(const std::vector<NrgEtnf>& tracks);
Bytes NrgChunk(const char id[4], const Bytes& body);  // any chunk with a BE32 size
Bytes NrgEnd();
// dataBytes of sector data, then the chunks, then the BE32 offset of the first.
Bytes MakeNrg(size_t dataBytes, const std::vector<Bytes>& chunks);

// ---- one disc in every form

// A disc of `data` (raw mode-1 sectors) and `audio` (CD audio sectors)
// after a 150-sector pregap, written into `folder` in every form the
// readers take: disc.cue (data.bin, audio.bin), t.toc (data.bin, audio.cdr
// of swapped samples), n.nrg, d.cdi, m.mds (m.mdf) and c.ccd (c.img).
// Result: the disc's sectors with the pregap stored (silence).
Bytes WriteDiscInEveryForm(const std::string& folder, const Bytes& data, const Bytes& audio);

// ---- comparing readers

struct DiscLayout;
// "" when both layouts give the same tracks: kinds, sector sizes, disc
// addresses, lengths and the bytes of every track's sectors (audio samples
// compared in little-endian order); otherwise the first difference.
std::string LayoutDifferences(const DiscLayout& a, const DiscLayout& b);
// Copies bytes with every 16-bit sample's bytes swapped (big-endian audio).
Bytes SwapSamples(const Bytes& samples);
