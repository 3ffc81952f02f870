/*
 * Ties a file's suffix to the reader that fills a DiscLayout from it and to the message for a file
 * that cannot be read. Lookups walk the one table, whose rows need a common reader signature; two
 * small adapters give the sheet readers that shape.
 */
#include "disc_formats.h"

#include "path_utils.h"
#include "sheet_audio.h"

namespace {

// The sheets judge the gaps of their FLAC and MP3 files by decoding them.
ReadResult ReadCue(const char* path, DiscLayout* layout) {
  SheetAudioReader audio;
  return ReadCueSheet(path, layout, 0, audio.Decoder());
}
ReadResult ReadToc(const char* path, DiscLayout* layout) {
  return ReadTocSheet(path, layout);
}

}  // namespace

const DiscFormat kDiscFormats[] = {
    {".cue", ReadCue, MessageId::CannotOpenCue},     {".ccd", ReadCloneCdFile, MessageId::CannotOpenCcd},
    {".cdi", ReadCdiFile, MessageId::CannotOpenCdi}, {".nrg", ReadNrgFile, MessageId::CannotOpenNrg},
    {".toc", ReadToc, MessageId::CannotOpenToc},     {".mds", ReadMdsFile, MessageId::CannotOpenMds},
};
const int kDiscFormatCount = int(sizeof kDiscFormats / sizeof kDiscFormats[0]);

const DiscFormat* DiscFormatOf(const std::string& path) {
  // The first matching row wins; the pointer is into the static table, so nobody frees it.
  for (const DiscFormat& f : kDiscFormats)
    if (HasExtension(path.c_str(), f.suffix)) return &f;
  return nullptr;
}
