// Operations on the track list of a DiscImage: adding track files (kind by
// extension and content), removing, exchanging neighbours, sorting by file
// name, and the rules that give every track its start sector and post-gap.
// Adds return 1, or 0 with the DiscImage left exactly as it was.
#pragma once

#include "disc_image.h"

int AddTrackFile(DiscImage* image, const char* path);
int AddWavTrack(DiscImage* image, const char* path);
int AddMp3Track(DiscImage* image, const char* path);
int AddIsoTrack(DiscImage* image, const char* path);
int AddRawTrack(DiscImage* image, const char* path);

int RemoveTrack(DiscImage* image, int index);
int SwapWithPrevious(DiscImage* image, int index);
int SwapWithNext(DiscImage* image, int index);
int SortTracks(DiscImage* image);  // number of exchanges

// Start of a track and post-gap of the one before it; track lies in image->tracks.
void UpdateTrackPosition(TrackRecord* track);

TrackRecord* TakeTrackSlot(DiscImage* image);
StreamRecord* TakeStreamRecord(DiscImage* image);
AudioFileRecord* TakeAudioRecord(DiscImage* image);

// Default post-gap after a track of type `earlier` followed by one of type `later`.
int PostGap(int earlier, int later);
