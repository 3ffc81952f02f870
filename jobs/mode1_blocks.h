// MODE1/2352 tracks of another tool's disc image stored, when packing
// compresses, as their 2048-byte blocks of user data: an image's 2048-byte
// track gives `-c` and `-v` mode-1 sectors rebuilt from the data (sync,
// header, EDC, zero field, P/Q parity, ECMA-130), so a track is stored so
// only when every one of its stored sectors is exactly that rebuilt sector.
// One sector that differs (a damaged sector, an intentional error, a header
// that names another address) keeps the whole track raw, as it is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class Job;
struct DiscImage;

// Whether the 2352-byte sector is the mode-1 sector rebuilt from its user
// data at disc block `block`.
bool RebuildsFromData(const uint8_t* sector, uint32_t block);

// Before the codings are chosen: when packing compresses, every data track
// of mode-1 sectors of 2352 bytes becomes, for now, a track of 2048-byte
// blocks (a first track only when it starts at block 0, where the system
// area it does not store comes out the same either way).
void OfferMode1Blocks(const Job& job, DiscImage* image);

enum class Mode1Packing { Stored, Failed, KeptRaw };
// Packs the current stream, a MODE1/2352 track offered as blocks, from the
// 2352-byte sectors of `source` at its position: each one checked, and its
// user data compressed. Stored: every sector rebuilt, and the verbose
// report says so (of the sectors after the system area only, when
// `systemAreaRebuilds` is false: a first track's system area that is lost
// either way). Failed: told (a confirmed stop silently). KeptRaw: a
// sector did not rebuild; the stream is undone (the image file cut back to
// where it began) and the track is a raw one again, to be copied as it is
// (the source's position is then anywhere).
Mode1Packing PackMode1Blocks(Job& job, DiscImage* image, FILE* source, const std::string& sourcePath,
                             bool systemAreaRebuilds);
