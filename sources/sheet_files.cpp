// The files a disc sheet names: looking them up beside the sheet, and
// reading where their sectors or samples lie (RIFF WAV after the Multimedia
// Programming Interface and Data Specifications 1.0 and the
// WAVE_FORMAT_EXTENSIBLE amendment; FLAC, Ogg and MPEG audio recognised by
// their signatures).
#include "sheet_files.h"

#include <cstring>
#include <vector>

#include "byte_io.h"
#include "disc_layout.h"
#include "file_lookup.h"
#include "mp3_length.h"
#include "ogg_length.h"
#include "path_utils.h"
#include "text_encoding.h"

// ============================================================ names

namespace {

bool ShiftJisLead(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The components of a name split at "/" and "\"; in a Shift-JIS name the
// byte after a lead byte belongs to its character, whatever it is.
std::vector<std::string> NameComponents(const std::string& name, bool shiftJis) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < name.size(); i++) {
    unsigned char c = (unsigned char)name[i];
    if (shiftJis && ShiftJisLead(c) && i + 1 < name.size()) {
      parts.back() += name.substr(i, 2);
      i++;
    } else if (c == '/' || c == '\\') {
      if (!parts.back().empty()) parts.emplace_back();
    } else {
      parts.back() += char(c);
    }
  }
  if (parts.back().empty()) parts.pop_back();
  return parts;
}

// Walks the components from a folder ("" or ending in "/"), each matched
// without regard to case; every one but the last must be a folder.
std::string FollowComponents(std::string folder, const std::vector<std::string>& parts) {
  if (parts.empty()) return "";
  for (size_t i = 0; i + 1 < parts.size(); i++) {
    const std::string& p = parts[i];
    if (p == ".") continue;
    if (p == "..") {
      folder += "../";
      continue;
    }
    std::string exact = folder + p;
    if (IsFolder(exact.c_str())) {
      folder = exact + "/";
      continue;
    }
    std::string other = FindFolderInFolder(folder, p);
    if (other.empty()) return "";
    folder = other + "/";
  }
  return FindInFolder(folder, parts.back());
}

// Whether the folders of a relative name stay in the folder they start from
// and below it ("sub/../x.bin" does, "../x.bin" does not).
bool StaysBelow(const std::vector<std::string>& parts) {
  int depth = 0;
  for (size_t i = 0; i + 1 < parts.size(); i++) {
    if (parts[i] == "..")
      depth--;
    else if (parts[i] != ".")
      depth++;
    if (depth < 0) return false;
  }
  return true;
}

// A name with folders outside the sheet's (absolute, or above it) is only
// tried by its last component beside the sheet: a sheet reads no file
// elsewhere.
std::string FindAsWritten(const std::string& name, const std::string& sheetFolder, bool shiftJis,
                          bool* outside) {
  std::vector<std::string> parts = NameComponents(name, shiftJis);
  if (parts.empty()) return "";
  std::string found;
  if (name[0] != '/' && StaysBelow(parts))
    found = FollowComponents(sheetFolder, parts);
  else
    *outside = true;
  if (found.empty() && parts.size() > 1) found = FindInFolder(sheetFolder, parts.back());
  return found;
}

}  // namespace

std::string FindSheetFile(const std::string& name, const char* sheetPath, bool* outside) {
  const std::string folder = FolderOf(sheetPath);
  bool shiftJis = !IsValidUtf8(name.data(), name.size()), away = false;
  std::string found = FindAsWritten(name, folder, shiftJis, &away);
  if (found.empty() && shiftJis) {  // the files were renamed to UTF-8 (unpacked with the right code page)
    std::string utf8 = StoredTextToUtf8(name.data(), name.size());
    if (utf8 != name) found = FindAsWritten(utf8, folder, false, &away);
  }
  if (found.size() >= size_t(kMaxPathBytes)) found.clear();
  if (outside) *outside = found.empty() && away;
  return found;
}

// ============================================================ file contents

namespace {

constexpr uint16_t kWavePcm = 1;
constexpr uint64_t kMaxCodedSamples = uint64_t(1) << 40;  // days of audio: past it a length is garbage
constexpr uint16_t kWaveExtensible = 0xFFFE;

// The fields of a "fmt " chunk that decide whether the samples are CD audio.
bool CdAudioFormat(const uint8_t* f, uint32_t size) {
  if (size < 16) return false;
  uint16_t tag = uint16_t(GetU16LE(f));
  if (tag == kWaveExtensible) {
    // cbSize 22, then valid bits, channel mask, and the sub-format GUID whose
    // first two bytes are the plain format tag.
    if (size < 40 || GetU16LE(f + 16) < 22) return false;
    tag = uint16_t(GetU16LE(f + 24));
    if (GetU16LE(f + 18) != 16) return false;
  }
  return tag == kWavePcm && GetU16LE(f + 2) == 2 && GetU32LE(f + 4) == 44100 && GetU16LE(f + 12) == 4 &&
         GetU16LE(f + 14) == 16;
}

int Signature(const std::string& path, uint8_t* head, size_t n) {
  int fd = OpenRegularForReading(path.c_str());
  if (fd < 0) return -1;
  FILE* f = fdopen(fd, "rb");
  if (!f) return -1;
  size_t got = fread(head, 1, n, f);
  fclose(f);
  return int(got);
}

// FLAC's STREAMINFO (the first metadata block, 34 bytes behind "fLaC" and a
// 4-byte block header): CD audio, and how many samples the stream holds.
int FlacStreamInfo(const std::string& path, SheetFileData* data) {
  uint8_t h[8 + 34];
  if (Signature(path, h, sizeof h) != int(sizeof h) || (h[4] & 0x7F) != 0) return 0;
  const uint8_t* info = h + 8;
  uint32_t rate = (uint32_t(info[10]) << 12) | (uint32_t(info[11]) << 4) | (info[12] >> 4);
  int channels = ((info[12] >> 1) & 7) + 1;
  int bits = (((info[12] & 1) << 4) | (info[13] >> 4)) + 1;
  int64_t samples = (int64_t(info[13] & 0x0F) << 32) | GetU32BE(info + 14);
  if (rate != 44100 || channels != 2 || bits != 16 || samples == 0) return 0;
  data->dataOffset = 0;
  data->dataBytes = samples * 4;
  return 1;
}

bool IsMpegAudio(const uint8_t* h, int got) {
  if (got >= 3 && memcmp(h, "ID3", 3) == 0) return true;
  return got >= 2 && h[0] == 0xFF && (h[1] & 0xE0) == 0xE0;
}

}  // namespace

int ProbeSheetWav(const std::string& path, SheetFileData* data, int* reason) {
  *reason = kSheetAudioFormat;
  int fd = OpenRegularForReading(path.c_str());
  if (fd < 0) return *reason = kSheetFileMissing, 0;
  FILE* f = fdopen(fd, "rb");
  if (!f) return *reason = kSheetFileMissing, 0;
  const int64_t size = FileSize(path.c_str());
  uint8_t h[12];
  bool formatOk = false, formatSeen = false;
  int ok = 0;
  if (fread(h, 1, 12, f) == 12 && memcmp(h, "RIFF", 4) == 0 && memcmp(h + 8, "WAVE", 4) == 0) {
    int64_t at = 12;
    uint8_t c[8];
    while (at + 8 <= size && fseeko(f, at, SEEK_SET) == 0 && fread(c, 1, 8, f) == 8) {
      int64_t bytes = GetU32LE(c + 4);
      if (memcmp(c, "fmt ", 4) == 0) {
        uint8_t fmt[40] = {};
        size_t want = bytes < 40 ? size_t(bytes) : 40;
        formatSeen = true;
        formatOk = fread(fmt, 1, want, f) == want && CdAudioFormat(fmt, uint32_t(want));
      } else if (memcmp(c, "data", 4) == 0) {
        // A writer that never came back to fill in the size leaves 0 or
        // more than the file holds: the samples then run to its end.
        int64_t left = size - (at + 8);
        if (bytes == 0 || bytes > left) bytes = left;
        data->coding = kCodingRaw;
        data->bigEndian = 0;
        data->dataOffset = at + 8;
        data->dataBytes = bytes;
        ok = formatSeen && formatOk;
        break;
      }
      at += 8 + bytes + (bytes & 1);
    }
  }
  fclose(f);
  return ok;
}

int ProbeSheetFile(const std::string& path, const std::string& type, SheetFileData* data, int* reason) {
  *data = SheetFileData{kCodingRaw, 0, 0, FileSize(path.c_str())};
  if (type == "BINARY" || type == "MOTOROLA") {
    data->bigEndian = type == "MOTOROLA";
    return 1;
  }
  uint8_t head[4] = {};
  int got = Signature(path, head, sizeof head);
  if (got < 0) return *reason = kSheetFileMissing, 0;
  bool flac = got == 4 && memcmp(head, "fLaC", 4) == 0;
  if (type == "FLAC" || (type == "WAVE" && flac)) {
    if (!flac || !FlacStreamInfo(path, data)) return *reason = kSheetAudioFormat, 0;
    data->coding = kCodingFlac;
    return 1;
  }
  bool ogg = got == 4 && memcmp(head, "OggS", 4) == 0;
  if (type == "OGG" || (type == "WAVE" && ogg)) {
    // CD audio only, as for FLAC; its length in samples from the pages.
    OggLength length;
    if (!ogg || !MeasureOggFile(path.c_str(), &length) || length.channels != 2 ||
        length.sampleRate != 44100 || length.samples > kMaxCodedSamples)
      return *reason = kSheetAudioFormat, 0;
    data->coding = kCodingOgg;
    data->dataBytes = int64_t(length.samples) * 4;
    return 1;
  }
  if (type == "MP3" || (type == "WAVE" && IsMpegAudio(head, got))) {
    // Its length as the decoder gives it (the encoder's delay and padding
    // left out), in CD sectors: the sheet's times count decoded audio.
    Mp3Length length;
    if (!IsMpegAudio(head, got) || !MeasureMp3File(path.c_str(), &length) || Mp3CdSectors(length) <= 0)
      return *reason = kSheetAudioFormat, 0;
    data->coding = kCodingMp3;
    data->dataBytes = Mp3CdSectors(length) * 2352;
    return 1;
  }
  if (type == "WAVE") return ProbeSheetWav(path, data, reason);
  *reason = kSheetFileType;
  return 0;
}

// ============================================================ gaps

int SectorsEmpty(const std::string& path, int64_t byte, int64_t sectors, const LayoutTrack& t) {
  int fd = OpenRegularForReading(path.c_str());
  if (fd < 0) return 0;
  FILE* in = fdopen(fd, "rb");
  if (!in) return 0;
  const size_t size = t.sectorSize;
  const bool audio = t.kind == kLayoutAudio, raw = !audio && size >= 2352;
  const size_t from = raw ? 16 : 0;
  const size_t to = audio ? 2352 : raw ? (t.kind == kLayoutMode2 ? 2072 : 2064) : size;
  std::vector<uint8_t> sector(size);
  bool empty = fseeko(in, byte, SEEK_SET) == 0;
  for (int64_t k = 0; empty && k < sectors; k++) {
    empty = fread(sector.data(), 1, size, in) == size;
    for (size_t b = from; b < to && empty; b++) empty = sector[b] == 0;
  }
  fclose(in);
  return empty;
}

int CodedSilent(const SheetAudioDecoder& decode, const std::string& path, int coding, int64_t byte,
                int64_t bytes) {
  if (!decode) return 0;
  bool silent = true;
  int64_t got = decode(path, coding, byte, bytes, [&](const uint8_t* pcm, size_t n) {
    for (size_t i = 0; i < n && silent; i++) silent = pcm[i] == 0;
    return silent;  // the first sound ends the decoding
  });
  return silent && got >= 0 && bytes - got < 2352;  // an MP3's last sector is filled up with silence
}

int PlaceStoredGap(DiscLayout* layout, int flags, const StoredGap& gap, bool* sound,
                   const SheetAudioDecoder& decode) {
  *sound = false;
  const LayoutTrack& t = layout->tracks[gap.track];
  if (gap.sectors <= 0) return 1;
  if (gap.coding == kCodingRaw ? SectorsEmpty(gap.path, gap.byte, gap.sectors, t)
                               : CodedSilent(decode, gap.path, gap.coding, gap.byte, gap.sectors * 2352))
    return 1;
  if (t.kind != kLayoutAudio) {
    layout->notes.push_back({kNoteGapMadeAnew, gap.track, gap.sectors});
    return 1;
  }
  if (gap.track == 0) {
    if (!(flags & kReadDropHiddenAudio))
      return RefuseSheet(layout, gap.line, kSheetHiddenAudio, gap.path, 1, gap.sectors);
    layout->notes.push_back({kNoteHiddenAudio, 0, gap.sectors});
    return 1;
  }
  *sound = true;
  return 1;
}
