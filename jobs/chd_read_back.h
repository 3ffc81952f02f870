// A CHD file read back as its reader sees it: each track's sectors decoded
// from the hunks, as a BIN file holds them, and their SHA-1. What --chd
// --remove-source compares with the SHA-1 of the sectors it wrote.
#pragma once

#include <string>
#include <vector>

class Job;

// The SHA-1 (hex) of each track's sectors, its stored pregap included, in
// track order. False with `why` (for the user) when the file cannot be
// opened or a hunk does not decode, or the user stopped.
bool ReadBackChdTracks(Job& job, const std::string& chdPath, std::vector<std::string>* sha1s,
                       std::string* why);
