/*
 * Builds small DiscJuggler, Nero and MDS images in memory, and writes one disc in several image
 * formats so that readers can be compared. The makers append sector data first and the descriptor
 * or chunk list after it, then end with an offset that leads back to it; MDS instead starts with
 * its header and keeps the sectors elsewhere. WriteDiscInEveryForm feeds them one data and one
 * audio track, and LayoutDifferences checks that two parsed layouts agree in positions and in
 * bytes.
 */
#include "foreign_images.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "disc_layout.h"
#include "image_builder.h"
#include "test_files.h"

namespace {

// Offsets count from the start of a track record as if the name were empty; MakeCdi adds the name
// length L to each, and to recordLength.
struct CdiForm {
  std::vector<uint8_t> mark;
  int headerExtra, trailer;
  int pregap, length, mode, start, total, sizeCode, totalAgain, recordLength;  // offsets - L
};

CdiForm Form(int layout) {
  const std::vector<uint8_t> mark1 = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  const std::vector<uint8_t> mark2 = {0,    0,    0, 0, 1, 0, 0,    0,    0xFF, 0xFF,
                                      0xFF, 0xFF, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  const std::vector<uint8_t> mark3 = {0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  switch (layout) {
    case 1:
      return {mark1, 0, 12, 31, 35, 47, 63, 67, 92, 100, 120};
    case 2:
      return {mark2, 2, 14, 43, 47, 59, 75, 79, 100, 108, 130};
    case 3:
      return {mark3, 4, 12, 47, 51, 59, 75, 79, 100, 108, 132};
    case 4:
      return {mark3, 4, 8, 50, 54, 64, 80, 84, 104, 113, 141};
    // Any other number gives layout 5, which differs from layout 4 only in the trailer, 7 for 8,
    // and the record length, 150 for 141.
    default:
      return {mark3, 4, 7, 50, 54, 64, 80, 84, 104, 113, 150};
  }
}

// Writes the low n bytes of v, highest first, and grows the buffer with zeros when needed, so
// writing at size() appends. 0x1234 in two bytes is 12 34. n is at most 4; 64-bit values take two
// calls.
void PutBE(Bytes* b, size_t at, uint32_t v, int n) {
  if (b->size() < at + n) b->resize(at + n, 0);
  for (int i = 0; i < n; i++) (*b)[at + i] = uint8_t(v >> (8 * (n - 1 - i)));
}

// Two decimal digits in one byte, for 0 to 99: 59 becomes 0x59.
int ToBcd(int v) {
  return (v / 10) * 16 + v % 10;
}

}  // namespace

Bytes MakeCdi(int layout, const std::vector<std::vector<CdiTrackSpec>>& sessions, size_t dataBytes) {
  CdiForm f = Form(layout);
  Bytes b(dataBytes, 0x5A);
  // The descriptor starts right behind the filler data; this offset goes into the last four bytes.
  size_t descriptor = b.size();
  PutLE(&b, b.size(), uint32_t(sessions.size()), 2);
  for (const auto& tracks : sessions) {
    PutLE(&b, b.size(), uint32_t(tracks.size()), 2);
    b.resize(b.size() + size_t(f.headerExtra), 0);
    for (const CdiTrackSpec& t : tracks) {
      size_t r = b.size();
      size_t L = t.name.size();
      b.insert(b.end(), f.mark.begin(), f.mark.end());
      PutLE(&b, b.size(), 0, 4);
      b.push_back(uint8_t(L));
      b.insert(b.end(), t.name.begin(), t.name.end());
      // The record gets its full length first, so bytes no field covers are zero and each PutLE
      // below overwrites in place.
      b.resize(r + L + size_t(f.recordLength), 0);
      PutLE(&b, r + L + f.pregap, t.pregap, 4);
      PutLE(&b, r + L + f.length, t.length, 4);
      PutLE(&b, r + L + f.mode, t.mode, 4);
      PutLE(&b, r + L + f.start, t.start, 4);
      PutLE(&b, r + L + f.total, t.total, 4);
      PutLE(&b, r + L + f.sizeCode, t.sizeCode, 4);
      PutLE(&b, r + L + f.totalAgain, t.totalAgain, 4);
    }
    b.resize(b.size() + size_t(f.trailer), 0);
  }
  // A reader takes these last four bytes of the file to find the descriptor.
  PutLE(&b, b.size(), uint32_t(descriptor), 4);
  return b;
}

// Unlike MakeCdi this has no offset table: every field is appended in turn, so changing one zero
// run moves everything behind it. The optional parts make the record length depend on version and
// flags.
Bytes MakeCdiVersioned(uint32_t version, const std::vector<std::vector<CdiTrackV35>>& sessions,
                       const Bytes& sectors) {
  const bool v2 = version == 0x80000004;
  Bytes b = sectors;
  size_t descriptor = b.size();
  auto le = [&](uint32_t v, int n) { PutLE(&b, b.size(), v, n); };
  auto zeros = [&](size_t n) { b.resize(b.size() + n, 0); };
  le(uint32_t(sessions.size()), 2);
  for (const auto& tracks : sessions) {
    le(uint32_t(tracks.size()), 2);
    for (const CdiTrackV35& t : tracks) {
      le(0, 4);
      // The same ten-byte mark stands twice in front of each track.
      for (int k = 0; k < 2; k++) b.insert(b.end(), {0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
      zeros(4);
      const std::string name = "track.iso";
      b.push_back(uint8_t(name.size()));
      b.insert(b.end(), name.begin(), name.end());
      zeros(19);
      le(t.version4Marker ? 0x80000000u : 0, 4);
      // A set marker is followed by eight more bytes, which move the pregap and all later fields.
      if (t.version4Marker) zeros(8);
      zeros(2);
      le(t.pregap, 4);
      le(t.length, 4);
      zeros(6);
      le(t.mode, 4);
      zeros(12);
      le(t.start, 4);
      le(t.pregap + t.length, 4);
      zeros(16);
      le(t.sizeCode, 4);
      zeros(29);
      // Versions other than 0x80000004 add 9 bytes to each track, and 78 more behind a set second
      // marker.
      if (!v2) {
        zeros(5);
        le(t.extraBlock ? 0xFFFFFFFFu : 0, 4);
        if (t.extraBlock) zeros(78);
      }
    }
    zeros(v2 ? 12 : 13);
  }
  zeros(20);  // disc information, not read
  le(version, 4);
  // The file length including the four bytes still to be written, which the next line needs.
  size_t end = b.size() + 4;
  // Version 0x80000006 counts back from the end of the file, the others from its start. With a
  // descriptor at 1000 in a file of 1500 bytes the field is 500 or 1000.
  le(uint32_t(version == 0x80000006 ? end - descriptor : descriptor), 4);
  return b;
}

// Works in two passes: the first reserves every table and notes its offset, the second fills in
// the entries, which need those offsets. The sectors themselves go in a separate file, named by
// dataName.
Bytes MakeMds(int major, int minor, const std::vector<std::vector<MdsTrack>>& sessions,
              const std::string& dataName, bool wide) {
  Bytes b(0x58, 0);
  memcpy(b.data(), "MEDIA DESCRIPTOR", 16);
  b[0x10] = uint8_t(major);
  b[0x11] = uint8_t(minor);
  PutLE(&b, 0x12, 1, 2);  // CD-R
  PutLE(&b, 0x14, uint32_t(sessions.size()), 2);
  // The session blocks follow the 0x58-byte header directly.
  PutLE(&b, 0x50, uint32_t(b.size()), 4);
  size_t sessionBlocks = b.size();
  b.resize(b.size() + 24 * sessions.size(), 0);
  // Table entries, then extra blocks, then one footer and the name.
  std::vector<size_t> tables, extras;
  for (const auto& tracks : sessions) {
    tables.push_back(b.size());
    // Each session has three entries of 80 bytes ahead of its tracks, for the points 0xA0, 0xA1
    // and 0xA2.
    b.resize(b.size() + 80 * (3 + tracks.size()), 0);
  }
  // One block of 8 bytes per track, in session and track order. The filling loop walks the same
  // order with a single counter, so the two must stay alike.
  for (const auto& tracks : sessions)
    for (size_t k = 0; k < tracks.size(); k++) {
      extras.push_back(b.size());
      b.resize(b.size() + 8, 0);
    }
  size_t footer = b.size();
  b.resize(b.size() + 16, 0);
  // The name comes straight after the 16-byte footer. All tracks point to this one footer.
  PutLE(&b, footer, uint32_t(b.size()), 4);
  PutLE(&b, footer + 4, wide ? 1 : 0, 4);
  for (char c : dataName) {
    b.push_back(uint8_t(c));
    // A zero high byte makes each character two bytes wide; the end mark below is widened to
    // match.
    if (wide) b.push_back(0);
  }
  b.resize(b.size() + (wide ? 2 : 1), 0);
  size_t extra = 0;
  for (size_t s = 0; s < sessions.size(); s++) {
    const auto& tracks = sessions[s];
    size_t block = sessionBlocks + 24 * s;
    PutLE(&b, block + 8, uint32_t(s + 1), 2);
    // The count includes the three special entries, and the next byte tells how many of those
    // there are.
    b[block + 0x0A] = uint8_t(3 + tracks.size());
    b[block + 0x0B] = 3;
    PutLE(&b, block + 0x14, uint32_t(tables[s]), 4);
    for (int k = 0; k < 3; k++) b[tables[s] + 80 * k + 4] = uint8_t(0xA0 + k);
    for (size_t k = 0; k < tracks.size(); k++) {
      const MdsTrack& t = tracks[k];
      size_t e = tables[s] + 80 * (3 + k);
      b[e] = t.mode;
      b[e + 1] = t.subChannel;
      b[e + 2] = t.control;
      b[e + 4] = t.point;
      PutLE(&b, e + 0x0C, uint32_t(extras[extra]), 4);
      PutLE(&b, e + 0x10, t.sectorSize, 2);
      PutLE(&b, e + 0x24, t.start, 4);
      // The 64-bit file offset goes in as two halves, low one first.
      PutLE(&b, e + 0x28, uint32_t(t.offset), 4);
      PutLE(&b, e + 0x2C, uint32_t(t.offset >> 32), 4);
      PutLE(&b, e + 0x30, 1, 4);
      PutLE(&b, e + 0x34, uint32_t(footer), 4);
      PutLE(&b, extras[extra], t.pregap, 4);
      PutLE(&b, extras[extra] + 4, t.length, 4);
      extra++;
    }
  }
  return b;
}

// The length is big-endian and counts the body only, not the 8 bytes of id and length.
Bytes NrgChunk(const char id[4], const Bytes& body) {
  Bytes b(id, id + 4);
  PutBE(&b, 4, uint32_t(body.size()), 4);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes NrgCues(const std::vector<NrgCue>& entries) {
  Bytes body;
  for (const NrgCue& e : entries) {
    // 75 sectors make a second and 4500 a minute. Sector 20000 is 4 minutes, 26 seconds, 50
    // frames, stored as 04 26 50 in BCD. Sectors must not be negative here; NrgCuex takes those.
    int m = e.sector / 4500, s = e.sector / 75 % 60, f = e.sector % 75;
    Bytes entry = {e.control, e.track,           e.index,           0,
                   0,         uint8_t(ToBcd(m)), uint8_t(ToBcd(s)), uint8_t(ToBcd(f))};
    body.insert(body.end(), entry.begin(), entry.end());
  }
  return NrgChunk("CUES", body);
}

Bytes NrgDaoi(const std::vector<NrgDao>& tracks) {
  Bytes body;
  // The body begins with its own size: two tracks give 22 + 2 * 30 = 82. The resize below keeps
  // these four bytes and clears the rest of the header.
  PutBE(&body, 0, uint32_t(22 + 30 * tracks.size()), 4);
  body.resize(22, 0);
  for (const NrgDao& t : tracks) {
    size_t e = body.size();
    body.resize(e + 30, 0);
    PutBE(&body, e + 12, t.sectorSize, 2);
    PutBE(&body, e + 22, t.offset, 4);
  }
  return NrgChunk("DAOI", body);
}

Bytes NrgEtnfChunk(const std::vector<NrgEtnf>& tracks) {
  Bytes body;
  for (const NrgEtnf& t : tracks) {
    // Each entry is 20 bytes, and every PutBE extends the body by four, so the writes must stay in
    // ascending order.
    size_t e = body.size();
    PutBE(&body, e, t.offset, 4);
    PutBE(&body, e + 4, t.size, 4);
    PutBE(&body, e + 8, t.mode, 4);
    PutBE(&body, e + 12, t.start, 4);
    PutBE(&body, e + 16, 0, 4);
  }
  return NrgChunk("ETNF", body);
}

// The end mark is the bare id, without the length field NrgChunk would add.
Bytes NrgEnd() {
  return Bytes{'E', 'N', 'D', '!'};
}

Bytes NrgCuex(const std::vector<NrgCue>& entries) {
  Bytes body;
  for (const NrgCue& e : entries) {
    size_t at = body.size();
    body.insert(body.end(), {e.control, e.track, e.index, 0});
    // Negative sectors are kept in two's complement: -150 is stored as FF FF FF 6A.
    PutBE(&body, at + 4, uint32_t(int32_t(e.sector)), 4);
  }
  return NrgChunk("CUEX", body);
}

Bytes NrgDaox(const std::vector<NrgDaoX>& tracks) {
  Bytes body;
  // Same header as DAOI, but entries of 42 bytes with 64-bit offsets: two tracks give 22 + 84 =
  // 106.
  PutBE(&body, 0, uint32_t(22 + 42 * tracks.size()), 4);
  body.resize(22, 0);
  body[20] = 1;                       // first track
  body[21] = uint8_t(tracks.size());  // last track
  for (const NrgDaoX& t : tracks) {
    size_t e = body.size();
    body.resize(e + 42, 0);  // ISRC left empty
    PutBE(&body, e + 12, t.sectorSize, 2);
    body[e + 14] = t.mode;
    // index0, index1 and end are byte offsets into the image, each written high half first.
    PutBE(&body, e + 18, uint32_t(t.index0 >> 32), 4);
    PutBE(&body, e + 22, uint32_t(t.index0), 4);
    PutBE(&body, e + 26, uint32_t(t.index1 >> 32), 4);
    PutBE(&body, e + 30, uint32_t(t.index1), 4);
    PutBE(&body, e + 34, uint32_t(t.end >> 32), 4);
    PutBE(&body, e + 38, uint32_t(t.end), 4);
  }
  return NrgChunk("DAOX", body);
}

Bytes NrgEtn2Chunk(const std::vector<NrgEtnf>& tracks) {
  Bytes body;
  for (const NrgEtnf& t : tracks) {
    size_t e = body.size();
    // Entries are 32 bytes. They are cleared first, so the high halves of offset and length stay
    // 0.
    body.resize(e + 32, 0);
    PutBE(&body, e + 4, t.offset, 4);  // 64-bit offset, high half 0
    PutBE(&body, e + 12, t.size, 4);   // 64-bit length, high half 0
    PutBE(&body, e + 16, t.mode, 4);
    PutBE(&body, e + 20, t.start, 4);
  }
  return NrgChunk("ETN2", body);
}

Bytes MakeNrgWithFooter(const Bytes& sectors, const std::vector<Bytes>& chunks, int version) {
  Bytes b = sectors;
  size_t first = b.size();
  for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
  // Version 2 ends with the tag and a 64-bit offset, 12 bytes in all; any other value gives the
  // older tag with a 32-bit offset, 8 bytes. Both point to the first chunk.
  if (version == 2) {
    b.insert(b.end(), {'N', 'E', 'R', '5'});
    PutBE(&b, b.size(), 0, 4);
    PutBE(&b, b.size(), uint32_t(first), 4);
  } else {
    b.insert(b.end(), {'N', 'E', 'R', 'O'});
    PutBE(&b, b.size(), uint32_t(first), 4);
  }
  return b;
}

// Here the file ends with the bare 32-bit offset of the first chunk, with no tag before it.
Bytes MakeNrg(size_t dataBytes, const std::vector<Bytes>& chunks) {
  Bytes b(dataBytes, 0x33);
  size_t first = b.size();
  for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
  PutBE(&b, b.size(), uint32_t(first), 4);
  return b;
}

// ---- comparing readers

namespace {

// Reads the bytes of a track from its file, as little-endian samples. A file that does not open
// gives no bytes and a short one gives fewer than asked for, which the caller detects by size.
Bytes TrackBytes(const LayoutTrack& t) {
  Bytes b(size_t(t.length) * t.sectorSize);
  FILE* f = fopen(t.filePath, "rb");
  if (!f) return {};
  size_t got = fseeko(f, off_t(t.fileOffset), SEEK_SET) == 0 ? fread(b.data(), 1, b.size(), f) : 0;
  fclose(f);
  b.resize(got);
  return t.bigEndianSamples ? SwapSamples(b) : b;
}

}  // namespace

// Swaps the two bytes of each 16-bit sample; an odd last byte stays as it is.
Bytes SwapSamples(const Bytes& samples) {
  Bytes b = samples;
  for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
  return b;
}

// Returns the disc as the images with a stored pregap hold it: data, 150 zero sectors, audio. Both
// inputs must be whole 2352-byte sectors, since the counts drop any remainder.
Bytes WriteDiscInEveryForm(const std::string& folder, const Bytes& data, const Bytes& audio) {
  const uint64_t s = 2352;
  const int dataSectors = int(data.size() / s), audioSectors = int(audio.size() / s);
  // With 300 data and 200 audio sectors the audio starts at 450 and the disc ends at 650.
  const int audioStart = dataSectors + 150, end = audioStart + audioSectors;
  auto put = [&](const std::string& name, const Bytes& bytes) { WriteFileBytes(folder + "/" + name, bytes); };
  auto text = [&](const std::string& name, const std::string& t) { put(name, Bytes(t.begin(), t.end())); };
  Bytes disc = data;
  disc.resize(disc.size() + 150 * s, 0);
  Append(&disc, audio);
  put("data.bin", data);
  put("audio.bin", audio);
  // The sheet states the gap with PREGAP (2 seconds, 150 sectors), so its two BIN files do not
  // contain it.
  text("disc.cue",
       "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
       "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n");
  put("audio.cdr", SwapSamples(audio));  // raw audio of a TOC sheet is big-endian
  text(
      "t.toc",
      "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"data.bin\"\nTRACK AUDIO\nPREGAP 00:02:00\nFILE \"audio.cdr\" 0\n");
  // Cue points count sectors and the DAOX entries count bytes. Both place index 0 of track 2 at
  // the end of the data and index 1 150 sectors later.
  put("n.nrg", MakeNrgWithFooter(disc,
                                 {NrgCuex({{0x41, 0, 0, -150},
                                           {0x41, 1, 0, -150},
                                           {0x41, 1, 1, 0},
                                           {0x21, 2, 0, dataSectors},
                                           {0x21, 2, 1, audioStart},
                                           {0x21, 0xAA, 1, end}}),
                                  NrgDaox({{2352, 0x05, 0, 0, dataSectors * s},
                                           {2352, 0x07, dataSectors * s, audioStart * s, end * s}}),
                                  NrgChunk("CDTX", Bytes(18, 0x8F)), NrgEnd()},
                                 2));
  // This form also stores the pregap of track 1, so 150 more zero sectors go in front.
  Bytes cdiSectors(150 * s, 0);
  Append(&cdiSectors, disc);
  put("d.cdi", MakeCdiVersioned(0x80000006,
                                {{{150, uint32_t(dataSectors), 1, 0, 2, true, true},
                                  {150, uint32_t(audioSectors), 0, uint32_t(audioStart), 2}}},
                                cdiSectors));
  put("m.mdf", disc);
  put("m.mds",
      MakeMds(1, 3,
              {{{0xAA, 0, 0x14, 1, 2352, 0, 0, 150, uint32_t(dataSectors)},
                {0xA9, 0, 0x10, 2, 2352, uint32_t(audioStart), audioStart * s, 150, uint32_t(audioSectors)}}},
              "*.mdf"));
  // CloneCD knows no pregap: the stored one ends track 1.
  put("c.img", disc);
  // One entry of the table of contents; its position is given by PLBA alone, and point 0xa2 marks
  // the end of the disc.
  auto entry = [](int n, const char* point, int plba, const char* control) {
    return "[Entry " + std::to_string(n) + "]\nSession=1\nPoint=" + point + "\nControl=" + control +
           "\nPLBA=" + std::to_string(plba) + "\n";
  };
  text("c.ccd",
       "[CloneCD]\nVersion=2\n[Disc]\nTocEntries=3\nSessions=1\nDataTracksScrambled=0\n"
       "[Session 1]\nPreGapMode=1\n" +
           entry(0, "0xa2", end, "0x04") + entry(1, "0x01", 0, "0x04") +
           entry(2, "0x02", audioStart, "0x00"));
  return disc;
}

// Returns the first difference found, or an empty string. File paths and offsets are not compared,
// since equal discs keep their sectors in different files and places.
std::string LayoutDifferences(const DiscLayout& a, const DiscLayout& b) {
  if (a.trackCount != b.trackCount)
    return "track counts " + std::to_string(a.trackCount) + " and " + std::to_string(b.trackCount);
  for (int i = 0; i < a.trackCount; i++) {
    const LayoutTrack& x = a.tracks[i];
    const LayoutTrack& y = b.tracks[i];
    std::string where = "track " + std::to_string(i + 1) + ": ";
    auto differ = [&](const char* what, int64_t p, int64_t q) {
      return where + what + " " + std::to_string(p) + " and " + std::to_string(q);
    };
    if (x.number != y.number) return differ("number", x.number, y.number);
    if (x.kind != y.kind) return differ("kind", x.kind, y.kind);
    if (x.sectorSize != y.sectorSize) return differ("sector size", x.sectorSize, y.sectorSize);
    if (x.start != y.start) return differ("start", x.start, y.start);
    if (x.length != y.length) return differ("length", x.length, y.length);
    Bytes p = TrackBytes(x), q = TrackBytes(y);
    // Testing x is enough: the lengths and sector sizes are equal by now, so a short read of y
    // shows up as a difference in the next test.
    if (p.size() != size_t(x.length) * x.sectorSize) return where + "sectors past the end of " + x.filePath;
    if (p != q) return where + "the sectors' bytes differ";
  }
  return "";
}
