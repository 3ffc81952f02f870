// Tracks whose data comes from several stretches of files (see disc_layout.h).
#include <cstring>

#include "disc_layout.h"

std::vector<LayoutPiece> TrackPieces(const DiscLayout& layout, int track) {
  std::vector<LayoutPiece> pieces;
  for (size_t k = 0; k < layout.pieces.size(); k++)
    if (layout.pieceTrack[k] == track) pieces.push_back(layout.pieces[k]);
  if (!pieces.empty()) return pieces;
  const LayoutTrack& t = layout.tracks[track];
  pieces.push_back({t.filePath, t.fileOffset, t.length, t.bigEndianSamples, t.coding});
  return pieces;
}

int SetTrackPieces(DiscLayout* layout, int track, const std::vector<LayoutPiece>& stretches) {
  LayoutTrack* t = &layout->tracks[track];
  std::vector<LayoutPiece> pieces;
  for (const LayoutPiece& q : stretches) {
    if (q.sectors <= 0) continue;
    LayoutPiece* last = pieces.empty() ? nullptr : &pieces.back();
    // Stretches that follow each other byte for byte in one file are one.
    if (last && last->filePath == q.filePath && last->coding == q.coding &&
        last->bigEndianSamples == q.bigEndianSamples &&
        (q.filePath.empty() ||
         last->fileOffset + uint64_t(last->sectors) * (q.coding ? 2352 : t->sectorSize) == q.fileOffset))
      last->sectors += q.sectors;
    else
      pieces.push_back(q);
  }
  if (pieces.empty() && !stretches.empty()) pieces.push_back(stretches[0]);  // an empty track keeps its file
  if (pieces.empty() || pieces[0].filePath.size() >= sizeof t->filePath) return 0;
  int64_t length = 0;
  for (const LayoutPiece& q : pieces) length += q.sectors;
  if (length > INT32_MAX) return 0;
  memcpy(t->filePath, pieces[0].filePath.c_str(), pieces[0].filePath.size() + 1);
  t->fileOffset = pieces[0].fileOffset;
  t->bigEndianSamples = pieces[0].bigEndianSamples;
  t->coding = pieces[0].coding;
  t->length = int(length);
  if (pieces.size() > 1) {
    for (const LayoutPiece& q : pieces) {
      layout->pieces.push_back(q);
      layout->pieceTrack.push_back(track);
    }
  }
  return 1;
}

void ExtendTrack(DiscLayout* layout, int track, int64_t sectors) {
  layout->tracks[track].length += int(sectors);
  for (size_t k = layout->pieces.size(); k-- > 0;)
    if (layout->pieceTrack[k] == track) {
      layout->pieces[k].sectors += sectors;
      return;
    }
}
