// --m3u: a playlist for each game of several discs ("Game (Disc 1)",
// "Game (Disc 2)", ... by name), beside the discs' outputs, naming them in
// disc order, as emulators take a game that asks for its next disc.
#pragma once

#include <string>
#include <vector>

// The disc number a name carries ("(Disc 2)", "(disc 2 of 3)", letter case
// aside) and the name without it ("Game (Japan) (Disc 2)" -> "Game (Japan)");
// 0 when it carries none.
int DiscNumberOf(const std::string& name, std::string* game);

struct Playlist {
  std::string path;                // GAME.m3u in the folder of the discs
  std::vector<std::string> discs;  // the outputs' names, in disc order
  std::string Text() const;        // one name a line
};

// The playlists of `outputs` (one output file per disc, any order): games
// whose discs lie in one folder, with two discs or more.
std::vector<Playlist> PlaylistsOf(const std::vector<std::string>& outputs);

// Writes a playlist whole under its name (through a temporary file); one
// with this text already is left as it is. False with errno when it
// cannot be written.
bool WritePlaylist(const Playlist& playlist);
