// A VZI image written as a CUE sheet with BIN files, as preservation groups
// publish discs: one BIN per track ("NAME (Track N).bin", "NAME.bin" for a
// single track), or one NAME.bin for the disc, of raw 2352-byte sectors, and
// NAME.cue naming them. Data
// tracks get the sync, header, EDC and ECC the image does not store; audio
// tracks are the PCM of their WAV files; a gap the image leaves between two
// tracks opens the following track's file (INDEX 00), so every track keeps
// its address.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "byte_io.h"
#include "cd_address.h"
#include "disc_image.h"
#include "edc_ecc.h"
#include "job.h"
#include "mp3_decoding.h"
#include "output_file.h"
#include "path_utils.h"
#include "sector_synthesis.h"
#include "track_probes.h"

namespace {

constexpr int kSector = 2352;

std::string BinName(const std::string& base, int trackCount, int number) {
  if (trackCount == 1) return base + ".bin";
  return trackCount < 10 ? FormatText("%s (Track %d).bin", base.c_str(), number)
                         : FormatText("%s (Track %02d).bin", base.c_str(), number);
}

std::string Msf(int sectors) { return FormatText("%02d:%02d:%02d", sectors / 4500, sectors / 75 % 60, sectors % 75); }

// A mode-1 sector at `block` around 2048 bytes of user data.
void Mode1Sector(uint8_t* sector, const uint8_t* data, uint32_t block) {
  BuildSectorHead(sector, block, 1);
  memcpy(sector + kSectorHeadBytes, data, 2048);
  FillMode1Tail(sector);
}

// A gap sector of a data track: zero user data in the track's mode (mode 2
// without form: no EDC to make).
void GapSector(uint8_t* sector, uint32_t block, int mode) {
  static const uint8_t zeros[2048] = {};
  memset(sector, 0, kSector);
  if (mode == 1)
    Mode1Sector(sector, zeros, block);
  else
    BuildSectorHead(sector, block, 2);
}

}  // namespace

bool Job::WriteDataTrackSectors(DiscImage* image, OutputFile* out, int* mode) {
  StreamRecord* s = image->currentStream;
  const TrackRecord* t = s->track;
  std::vector<uint8_t> sector(kSector);
  BlockRun run{};
  run.blockSize = t->blockSize;
  int count = ReadFirstRun(image, &run);
  *mode = 1;
  if (t->type == kTrackRaw && count > 0) {
    int first = t->number == 0 ? 16 : 0;  // the first stored sector tells the mode
    int stored = count > first ? run.buffer[size_t(first) * kSector + 15] : 2;
    *mode = stored == 1 ? 1 : 2;
  }
  int64_t block = t->start;
  while (count > 0) {
    for (int i = 0; i < count; i++, block++) {
      const uint8_t* b = run.buffer.data() + size_t(i) * size_t(run.blockSize);
      if (run.blockSize == 2048) {
        Mode1Sector(sector.data(), b, uint32_t(block));
        b = sector.data();
      }
      if (fwrite(b, 1, kSector, out->file()) != size_t(kSector)) {
        ShowWriteFailed(out->finalPath());
        return false;
      }
    }
    if (Options & CF_VERBOSE) {
      AdvanceProgress(count);
      ShowBlockCounter(s->blocksDone, t->length);
    }
    if (PumpAndPoll()) return false;
    if (s->blocksDone >= t->length) break;
    count = ReadNextRun(image, &run);
  }
  if (s->blocksDone < t->length) {
    ReportIncompleteTrack(image);
    return false;
  }
  if (s->index + 1 < image->streamCount && !NextStream(image)) {
    ShowTrackSeekFailed(image->path, t->number + 2);
    return false;
  }
  return true;
}

bool Job::WriteAudioTrackSectors(const DiscImage* image, const TrackRecord& t, OutputFile* out) {
  WavInfo wav{};
  const bool read = ProbeWavFile(t.sourcePath, &wav);
  const bool pcm = read && wav.channels == 2 && wav.sampleRate == 44100 && wav.bitsPerSample == 16 && wav.blockAlign == 4;
  const bool mp3 = read && wav.bitsPerSample == 0 && wav.blockAlign == 1;  // an MP3 held in a WAV container
  if (!pcm && !mp3) {
    CloseWavProbe(&wav);
    ShowAudioNotPcm(image->path, t.number + 1, t.sourcePath);
    return false;
  }
  // The track's length in sectors: the samples cut there, or padded with silence.
  const int64_t bytes = int64_t(t.length) * kSector;
  int64_t done = 0;
  bool writeFailed = false, stopped = false;
  auto sink = [&](const uint8_t* data, size_t size) {
    if (fwrite(data, 1, size, out->file()) != size) return !(writeFailed = true);
    int64_t before = done / kSector;
    done += int64_t(size);
    if (Options & CF_VERBOSE) {
      AdvanceProgress(done / kSector - before);
      ShowBlockCounter(done / kSector, t.length);
    }
    return !(stopped = PumpAndPoll());
  };
  std::vector<uint8_t> piece(size_t(16) * kSector, 0);
  if (pcm) {
    for (int64_t left = wav.dataSize; done < bytes && left > 0;) {
      size_t want = size_t(std::min<int64_t>({int64_t(piece.size()), bytes - done, left}));
      size_t got = fread(piece.data(), 1, want, wav.file);
      if (got == 0 || !sink(piece.data(), got)) break;
      left -= int64_t(got);
    }
  } else if (DecodeMp3ToCdAudio(wav.file, wav.dataSize, bytes, sink) < 0 && !writeFailed && !stopped) {
    CloseWavProbe(&wav);
    ShowAudioNotPcm(image->path, t.number + 1, t.sourcePath);
    return false;
  }
  std::fill(piece.begin(), piece.end(), 0);
  while (!writeFailed && !stopped && done < bytes)
    if (!sink(piece.data(), size_t(std::min<int64_t>(int64_t(piece.size()), bytes - done)))) break;
  CloseWavProbe(&wav);
  if (writeFailed) ShowWriteFailed(out->finalPath());
  return !writeFailed && !stopped;
}

bool Job::ConvertImageToCueBin(const std::string& imagePath) {
  auto image = NewDiscImage();
  if (!OpenImage(imagePath.c_str(), image.get())) {
    ShowCannotOpenImage(imagePath);
    return false;
  }
  const std::string folder = Settings->TrackOutputFolder(imagePath) + "/";
  const std::string base = BaseName(imagePath.c_str());
  int64_t total = 0;
  for (int i = 0; i < image->trackCount; i++) total += image->tracks[i].length + (i > 0 ? image->tracks[i - 1].postGap : 0);
  // Every byte the run will write, checked before the first one.
  if (!SpaceFor(folder, total * kSector + 4096, folder + base + ".cue")) {
    CloseImage(image.get());
    return false;
  }
  if (Options & CF_VERBOSE) {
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
  std::vector<uint8_t> sector(kSector);
  const bool single = (Options & CF_SINGLE_BIN) != 0;
  // One file per track, or one for the disc: `out` is the open one, `outName`
  // its name, `replace` whether it replaces a file the user agreed to lose.
  OutputFile out;
  std::string outName, outPath;
  bool replace = false;
  auto openBin = [&](const std::string& name) {
    outName = name;
    outPath = folder + name;
    replace = PathExists(outPath.c_str());
    if (replace && AskOverwrite(outPath) != kIdOk) return false;
    if (out.Create(outPath)) return true;
    ShowCannotCreate(outPath);
    return false;
  };
  auto closeBin = [&] {
    if (out.Commit(replace)) {
      written.push_back(outPath);
      return true;
    }
    ShowWriteFailed(outPath);
    return false;
  };
  if (single && (!openBin(base + ".bin"))) return fail();
  if (single) sheet += FormatText("FILE \"%s\" BINARY\r\n", outName.c_str());
  for (int i = 0; i < image->trackCount; i++) {
    const TrackRecord& t = image->tracks[i];
    const int gap = i > 0 ? image->tracks[i - 1].postGap : 0;
    if (t.type != kTrackData && t.type != kTrackRaw && t.type != kTrackAudio) {
      ShowUnknownTrack(imagePath, i + 1);
      return fail();
    }
    if (!single) {
      if (!openBin(BinName(base, image->trackCount, i + 1))) return fail();
      sheet += FormatText("FILE \"%s\" BINARY\r\n", outName.c_str());
    }
    if (Options & CF_VERBOSE) {
      ShowFileName(outPath);
      ShowTrackCounter(i + 1, image->trackCount);
    }
    const int64_t begin = ftello(out.file()) / kSector;  // the track's first sector in its file, gap included
    int mode = t.type == kTrackAudio ? 0 : 1;
    bool ok = begin >= 0;
    if (t.type == kTrackAudio) {
      std::vector<uint8_t> silence(size_t(gap) * kSector, 0);
      ok = silence.empty() || fwrite(silence.data(), 1, silence.size(), out.file()) == silence.size();
      if (ok)
        ok = WriteAudioTrackSectors(image.get(), t, &out);
      else
        ShowWriteFailed(outPath);
    } else {
      // The data goes after the gap, whose sectors need the track's mode:
      // written behind a placeholder and filled in once the mode is known.
      if (gap > 0 && fseeko(out.file(), (begin + gap) * kSector, SEEK_SET) != 0) ok = false;
      if (ok) ok = WriteDataTrackSectors(image.get(), &out, &mode);
      for (int g = 0; ok && g < gap; g++) {
        GapSector(sector.data(), uint32_t(t.start - gap + g), mode);
        ok = fseeko(out.file(), (begin + g) * kSector, SEEK_SET) == 0 &&
             fwrite(sector.data(), 1, kSector, out.file()) == size_t(kSector);
        if (!ok) ShowWriteFailed(outPath);
      }
      if (ok && gap > 0 && fseeko(out.file(), 0, SEEK_END) != 0) ok = false;
    }
    if (!ok) return fail();
    sheet += FormatText("  TRACK %02d %s\r\n", i + 1,
                        t.type == kTrackAudio ? "AUDIO" : mode == 1 ? "MODE1/2352" : "MODE2/2352");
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
  if (fwrite(sheet.data(), 1, sheet.size(), cue.file()) != sheet.size() || !cue.Commit(replaceCue)) {
    ShowWriteFailed(cuePath);
    return fail();
  }
  SetConverting(false);
  HideProgressWindow();
  return true;
}
