// A data track made of several stretches of files (a sheet's track whose
// sectors lie in more than one place), read as one stream of its sectors.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct LayoutPiece;

// A read-only stream of the pieces' sectors one after the other (each piece
// `sectors` x sectorSize bytes from its fileOffset), which may be sought
// from its start. Its files are opened one at a time as the reading reaches
// them; one that cannot be opened, or ends early, ends the stream there
// (ferror set). Null when no stream can be made. Closed with fclose.
FILE* OpenPieceStream(const std::vector<LayoutPiece>& pieces, uint32_t sectorSize);
