// Tracks whose data comes from several stretches of files (see disc_layout.h).
#include <cstring>

#include "disc_layout.h"

// Returns copies, so callers may change the layout while they hold them. The result has at least
// one stretch, as a track without listed ones gets one built from its fields, even at length 0.
std::vector<LayoutPiece> TrackPieces(const DiscLayout& layout, int track) {
  std::vector<LayoutPiece> pieces;
  for (size_t k = 0; k < layout.pieces.size(); k++)
    if (layout.pieceTrack[k] == track) pieces.push_back(layout.pieces[k]);
  if (!pieces.empty()) return pieces;
  const LayoutTrack& t = layout.tracks[track];
  pieces.push_back({t.filePath, t.fileOffset, t.length, t.bigEndianSamples, t.coding, t.padBytes});
  return pieces;
}

// The track's sectorSize must be set beforehand, because joining depends on it. Both refusals come
// before the first write to the layout. Listed stretches are appended, so a track that already has
// some must have them removed first.
int SetTrackPieces(DiscLayout* layout, int track, const std::vector<LayoutPiece>& stretches) {
  LayoutTrack* t = &layout->tracks[track];
  std::vector<LayoutPiece> pieces;
  for (const LayoutPiece& q : stretches) {
    if (q.sectors <= 0) continue;
    // With 2352-byte sectors, 100 sectors from offset 0 join a stretch that starts at 235200.
    // Coded files count in 2352 whatever the sector size, their offsets being in decoded PCM.
    // Silence joins silence without an offset test. A padded stretch takes no successor, since its
    // filling must stay at its end.
    LayoutPiece* last = pieces.empty() ? nullptr : &pieces.back();
    // Stretches that follow each other byte for byte in one file are one.
    if (last && last->padBytes == 0 && last->filePath == q.filePath && last->coding == q.coding &&
        last->bigEndianSamples == q.bigEndianSamples &&
        (q.filePath.empty() ||
         last->fileOffset + uint64_t(last->sectors) * (q.coding ? 2352 : t->sectorSize) == q.fileOffset))
      last->sectors += q.sectors, last->padBytes = q.padBytes;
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
  // With several stretches the filling belongs to one of them and stays in the list.
  t->padBytes = pieces.size() == 1 ? pieces[0].padBytes : 0;
  t->length = int(length);
  if (pieces.size() > 1) {
    for (const LayoutPiece& q : pieces) {
      layout->pieces.push_back(q);
      layout->pieceTrack.push_back(track);
    }
  }
  return 1;
}

namespace {

// Takes a track's stretches out of the layout's list, for new ones.
void ForgetPieces(std::vector<LayoutPiece>* pieces, std::vector<int>* of, int track) {
  // Walks backwards so that an erase shifts only entries already looked at. Both lists lose the
  // same index, which keeps them parallel.
  for (size_t k = pieces->size(); k-- > 0;)
    if ((*of)[k] == track) {
      pieces->erase(pieces->begin() + long(k));
      of->erase(of->begin() + long(k));
    }
}

// The track's stretches replaced by `stretches`; false when they cannot be
// kept (see SetTrackPieces).
bool ReplaceTrackPieces(DiscLayout* layout, int track, const std::vector<LayoutPiece>& stretches) {
  ForgetPieces(&layout->pieces, &layout->pieceTrack, track);
  return SetTrackPieces(layout, track, stretches) != 0;
}

}  // namespace

std::vector<LayoutPiece> TrackGapPieces(const DiscLayout& layout, int track) {
  std::vector<LayoutPiece> pieces;
  for (size_t k = 0; k < layout.gapPieces.size(); k++)
    if (layout.gapPieceTrack[k] == track) pieces.push_back(layout.gapPieces[k]);
  return pieces;
}

// An empty list clears the gap and sets pregapStored to 0.
void SetTrackGap(DiscLayout* layout, int track, const std::vector<LayoutPiece>& stretches) {
  ForgetPieces(&layout->gapPieces, &layout->gapPieceTrack, track);
  int64_t sectors = 0;
  for (const LayoutPiece& q : stretches) {
    if (q.sectors <= 0) continue;
    layout->gapPieces.push_back(q);
    layout->gapPieceTrack.push_back(track);
    sectors += q.sectors;
  }
  layout->tracks[track].pregapStored = int(sectors);
}

// Goes up from the second track; the first has none before it and is left alone. Moving a track's
// start back lengthens it by as much, so its end stays put and the test for the following track
// still holds.
void FitStoredGaps(DiscLayout* layout) {
  for (int i = 1; i < layout->trackCount; i++) {
    LayoutTrack* t = &layout->tracks[i];
    const LayoutTrack* prev = t - 1;
    const int64_t stored = t->pregapStored;
    if (stored <= 0) continue;
    // Copied first, because the next call erases the layout's own entries.
    const std::vector<LayoutPiece> gap = TrackGapPieces(*layout, i);
    SetTrackGap(layout, i, {});
    std::vector<LayoutPiece> pieces;
    // Sector counts can be joined only at equal sector sizes. Example: a track at 0 of 1000
    // sectors and one at 1150 with 150 stored meet at 1000, so the earlier one grows to 1150. Were
    // it 900 long, the later track would start at 1000 instead.
    if (prev->kind == kLayoutAudio && prev->sectorSize == t->sectorSize &&
        int64_t(prev->start) + prev->length == t->start - stored) {
      pieces = TrackPieces(*layout, i - 1);
      pieces.insert(pieces.end(), gap.begin(), gap.end());
      if (ReplaceTrackPieces(layout, i - 1, pieces)) {
        layout->notes.push_back({kNoteGapKeptWithTrack, i, stored});
        continue;
      }
    }
    pieces = gap;
    for (const LayoutPiece& q : TrackPieces(*layout, i)) pieces.push_back(q);
    if (ReplaceTrackPieces(layout, i, pieces)) {
      // The length already includes the gap, set from the joined stretches, so only the start is
      // left to move.
      t->start -= int(stored);
      layout->notes.push_back({kNoteGapStartsTrack, i, stored});
    }
  }
}

// The note's sectors field carries the kExtra* value here, and comparing it is what keeps a second
// note of the same kind out.
void NoteSheetExtra(DiscLayout* layout, int extra, int track) {
  for (const LayoutNote& n : layout->notes)
    if (n.kind == kNoteSheetExtra && n.sectors == extra) return;
  layout->notes.push_back({kNoteSheetExtra, track, extra});
}

const char* SheetExtraName(int extra) {
  switch (extra) {
    case kExtraCatalog:
      return "CATALOG";
    case kExtraIsrc:
      return "ISRC";
    case kExtraCdText:
      return "CD-TEXT";
    case kExtraFlags:
      return "FLAGS (DCP, 4CH, PRE)";
    case kExtraSubIndex:
      return "INDEX 02+";
  }
  return "?";
}
