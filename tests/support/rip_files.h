// A rip as rippers write it, for the tests of sheets with audio files: a
// data BIN, a WAV track and a FLAC track named WAVE, with the gap before
// track 3 at the end of track 2's file.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_files.h"

// Makes data.bin (a real raw mode-1 track), t2.wav (1 s), t3.wav (2 s),
// t3.flac (t3.wav's samples) and rip.cue in `folder`. False when sox or flac
// is not installed.
inline bool PutWaveFlacRip(const std::string& folder) {
  if (!RunIn(folder,
             "sox -n -r 44100 -b 16 -c 2 t2.wav synth 1 sine 440 && sox -n -r 44100 -b 16 -c 2 t3.wav "
             "synth 2 sine 660 && flac -s t3.wav -o t3.flac >/dev/null 2>&1"))
    return false;
  std::filesystem::copy_file(TestDataPath("libcdio/isofs-m1.bin"), folder + "/data.bin",
                             std::filesystem::copy_options::overwrite_existing);
  const std::string sheet =
      "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
      "FILE \"t2.wav\" WAVE\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n"
      "  TRACK 03 AUDIO\n    INDEX 00 00:00:50\nFILE \"t3.flac\" WAVE\n    INDEX 01 00:00:00\n";
  WriteFileBytes(folder + "/rip.cue", Bytes(sheet.begin(), sheet.end()));
  return true;
}

// The samples of a WAV file with the 44-byte header sox writes.
inline Bytes WavSamples(const std::string& path) {
  Bytes b = ReadFileBytes(path);
  return b.size() < 44 ? Bytes() : Bytes(b.begin() + 44, b.end());
}
