// A VZI image written as a CUE sheet with BIN files, as preservation groups
// publish discs: one BIN per track ("NAME (Track N).bin", "NAME.bin" for a
// single track), or one NAME.bin for the disc, of raw 2352-byte sectors, and
// NAME.cue naming them. Data
// tracks get the sync, header, EDC and ECC the image does not store; audio
// tracks are the PCM of their WAV files; a gap the image leaves between two
// tracks opens the following track's file (INDEX 00), so every track keeps
// its address.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "block_pipeline.h"
#include "byte_io.h"
#include "cd_address.h"
#include "disc_image.h"
#include "job.h"
#include "output_file.h"
#include "path_utils.h"
#include "track_sectors.h"

namespace {

constexpr int kSector = kCdSectorBytes;

std::string BinName(const std::string& base, int trackCount, int number) {
  if (trackCount == 1) return base + ".bin";
  return trackCount < 10 ? FormatText("%s (Track %d).bin", base.c_str(), number)
                         : FormatText("%s (Track %02d).bin", base.c_str(), number);
}

// The first character of a name that a sheet's quoted FILE name cannot
// hold (a quote ends it, a control ends or breaks its line), as shown: ""
// when there is none.
std::string UnquotableCharacter(const std::string& name) {
  for (unsigned char c : name) {
    if (c == '"') return "\"";
    if (c < 0x20 || c == 0x7F) return FormatText("\\x%02x", c);
  }
  return "";
}

std::string Msf(int sectors) { return FormatText("%02d:%02d:%02d", sectors / 4500, sectors / 75 % 60, sectors % 75); }

// Sectors into the open BIN file, written by a thread of their own in
// large pieces while the next ones are made (the sector tails are work).
class BinSink : public SectorSink {
 public:
  explicit BinSink(int fd)
      : writer_(size_t(1) << 20, 3, [fd](const uint8_t* bytes, size_t size) { return WriteAll(fd, bytes, size) == 1; }) {}
  bool Put(const uint8_t* sectors, size_t count) override {
    sectors_ += int64_t(count);
    return writer_.Put(sectors, count * kSector);
  }
  bool Finish() { return writer_.Finish(); }
  int64_t sectors() const { return sectors_; }  // handed so far

 private:
  BlockPipeline writer_;
  int64_t sectors_ = 0;
};

}  // namespace

// Tells how a track's sectors failed; true when they did not.
bool Job::ReportTrackSectors(const DiscImage* image, const TrackRecord& t, const TrackSectors& sectors,
                             const std::string& outPath) {
  const int n = t.number + 1;
  switch (sectors.end) {
    case TrackEnd::Done: return true;
    case TrackEnd::Short: ShowTrackShort(image->path, n, sectors.block); break;
    case TrackEnd::Damaged: ShowTrackDataBad(image->path, n, sectors.block); break;
    case TrackEnd::AudioBad: ShowAudioNotPcm(image->path, n, t.sourcePath); break;
    case TrackEnd::AudioMissing: ShowAudioMissing(image->path, n, t.sourcePath); break;
    case TrackEnd::SinkFailed: ShowWriteFailed(outPath); break;
    case TrackEnd::Stopped: break;
    case TrackEnd::SeekFailed: ShowTrackSeekFailed(image->path, n + 1); break;
  }
  return false;
}

bool Job::ConvertImageToCueBin(const std::string& imagePath) {
  auto image = NewDiscImage();
  if (!OpenImage(imagePath.c_str(), image.get())) {
    ShowCannotOpenImage(imagePath);
    return false;
  }
  const std::string folder = Settings->TrackOutputFolder(imagePath) + "/";
  const std::string base = BaseName(imagePath.c_str());
  const std::string unquotable = UnquotableCharacter(base);
  if (!unquotable.empty()) {
    ShowUnquotableName(imagePath, unquotable);
    CloseImage(image.get());
    return false;
  }
  const int64_t total = CueBinSectors(image.get());
  // Every byte the run will write, checked before the first one.
  if (!SpaceFor(folder, total * kSector + 4096, folder + base + ".cue")) {
    CloseImage(image.get());
    return false;
  }
  if (Options & kOptionVerbose) {
    SetProgressMaximum(total);
    SetProgressPosition(0);
    ShowProgressWindow();
  }
  SetConverting(true);
  std::vector<std::string> written;  // the files this run made, removed again on a failure
  auto fail = [&] {
    for (const std::string& f : written) remove(f.c_str());
    SetConverting(false);
    HideProgressWindow();
    if (image->file) CloseImage(image.get());
    return false;
  };
  std::string sheet;
  const bool single = (Options & kOptionSingleBin) != 0;
  // One file per track, or one for the disc: `out` is the open one, `outName`
  // its name, `replace` whether it replaces a file the user agreed to lose.
  OutputFile out;
  std::unique_ptr<BinSink> sink;
  std::string outName, outPath;
  bool replace = false;
  auto openBin = [&](const std::string& name) {
    outName = name;
    outPath = folder + name;
    replace = PathExists(outPath.c_str());
    if (replace && AskOverwrite(outPath) != kIdOk) return false;
    if (out.Create(outPath)) {
      ShowLeftover(out);
      sink = std::make_unique<BinSink>(fileno(out.file()));
      return true;
    }
    ShowCannotCreate(outPath);
    return false;
  };
  auto closeBin = [&] {
    if (!sink->Finish()) {
      ShowWriteFailed(outPath);
      return false;
    }
    if (!out.Commit(replace)) {
      ShowCommitFailed(out);
      return false;
    }
    written.push_back(outPath);
    return true;
  };
  if (single && (!openBin(base + ".bin"))) return fail();
  if (single) sheet += FormatText("FILE \"%s\" BINARY\r\n", outName.c_str());
  for (int i = 0; i < image->trackCount; i++) {
    const TrackRecord& t = image->tracks[i];
    const int gap = int(GapBefore(image.get(), i));
    if (t.type != kTrackData && t.type != kTrackRaw && t.type != kTrackAudio) {
      ShowUnknownTrack(imagePath, i + 1);
      return fail();
    }
    if (!single) {
      if (!openBin(BinName(base, image->trackCount, i + 1))) return fail();
      sheet += FormatText("FILE \"%s\" BINARY\r\n", outName.c_str());
    }
    if (Options & kOptionVerbose) {
      ShowFileName(outPath);
      ShowTrackCounter(i + 1, image->trackCount);
    }
    const int64_t begin = sink->sectors();  // the track's first sector in its file, gap included
    TrackSectors sectors = t.type == kTrackAudio ? EmitAudioTrackSectors(t, gap, sink.get())
                                                 : EmitDataTrackSectors(image.get(), gap, sink.get());
    if (!ReportTrackSectors(image.get(), t, sectors, outPath)) return fail();
    sheet += FormatText("  TRACK %02d %s\r\n", i + 1, CueTrackType(sectors));
    if (gap > 0) sheet += FormatText("    INDEX 00 %s\r\n", Msf(int(begin)).c_str());
    sheet += FormatText("    INDEX 01 %s\r\n", Msf(int(begin) + gap).c_str());
    if (!single && !closeBin()) return fail();
  }
  if (single && !closeBin()) return fail();
  CloseImage(image.get());
  // The sheet last: it names only files that are complete.
  const std::string cuePath = folder + base + ".cue";
  bool replaceCue = PathExists(cuePath.c_str());
  if (replaceCue && AskOverwrite(cuePath) != kIdOk) return fail();
  OutputFile cue;
  if (!cue.Create(cuePath)) {
    ShowCannotCreate(cuePath);
    return fail();
  }
  ShowLeftover(cue);
  if (fwrite(sheet.data(), 1, sheet.size(), cue.file()) != sheet.size()) {
    ShowWriteFailed(cuePath);
    return fail();
  }
  if (!cue.Commit(replaceCue)) {
    ShowCommitFailed(cue);
    return fail();
  }
  SetConverting(false);
  HideProgressWindow();
  return true;
}
