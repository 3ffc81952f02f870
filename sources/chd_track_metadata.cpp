// The metadata and track list of a CD in a compressed hunks file (see
// chd_track_metadata.h).
//
// Format notes. An entry: tag 4, flags 1, data length 3, offset of the next
// entry 8 (0 at the end), then the data. Track entries, one per track in
// track order:
//   CHT2  "TRACK:%d TYPE:%s SUBTYPE:%s FRAMES:%d PREGAP:%d PGTYPE:%s
//          PGSUB:%s POSTGAP:%d" (a PGTYPE beginning with V: the pregap's
//          sectors are stored, at the head of the track's frames)
//   CHTR  "TRACK:%d TYPE:%s SUBTYPE:%s FRAMES:%d"
// Each track's frames are followed by padding up to a multiple of 4 frames.
//   CHCD  (one entry for the disc) the track count, then per track type,
//         subcode type, data bytes, subcode bytes, frames and padding frames,
//         4 bytes each, big-endian (files of little-endian machines hold
//         them little-endian: a count above 99 tells).
#include "chd_track_metadata.h"

#include <cstdlib>
#include <cstring>

#include "byte_io.h"

namespace chdread {

namespace {

constexpr int kMetaHeadBytes = 16;
constexpr int kMaxMetaEntries = 4096;
constexpr uint32_t kMaxTextBytes = 1024;  // far longer than a track entry
constexpr int kTrackPadding = 4;
constexpr int kBinaryTrackWords = 6;
// More frames than any disc has: a count beyond is damage.
constexpr int kMaxFrames = 100 * 60 * 75;

struct TypeName {
  const char* name;
  int type;
  int bytes;
};
constexpr TypeName kTypes[] = {
    {"MODE1", kChdMode1, 2048},
    {"MODE1_RAW", kChdMode1Raw, 2352},
    {"MODE2", kChdMode2, 2336},
    {"MODE2_FORM1", kChdMode2Form1, 2048},
    {"MODE2_FORM2", kChdMode2Form2, 2324},
    {"MODE2_FORM_MIX", kChdMode2FormMix, 2336},
    {"MODE2_RAW", kChdMode2Raw, 2352},
    {"AUDIO", kChdAudio, 2352},
};

int TypeByName(const std::string& name) {
  for (const TypeName& t : kTypes)
    if (name == t.name) return t.type;
  return -1;
}

int SubcodeByName(const std::string& name) {
  if (name == "RW") return kChdSubCooked;
  if (name == "RW_RAW") return kChdSubRaw;
  if (name == "NONE") return kChdSubNone;
  return -1;
}

// The value of KEY: in the entry's text, "" when it is absent.
std::string Field(const std::string& text, const char* key) {
  std::string k = std::string(key) + ":";
  size_t at = 0;
  for (;;) {
    at = text.find(k, at);
    if (at == std::string::npos) return "";
    if (at == 0 || text[at - 1] == ' ') break;
    at++;
  }
  at += k.size();
  size_t end = text.find(' ', at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

bool Number(const std::string& text, int low, int high, int* out) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  int v = atoi(text.c_str());
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

bool ParseTextTrack(const std::string& text, bool withGaps, ChdTrack* t) {
  int number = 0;
  t->type = TypeByName(Field(text, "TYPE"));
  t->subcode = SubcodeByName(Field(text, "SUBTYPE"));
  if (!Number(Field(text, "TRACK"), 1, kMaxChdTracks, &number) || t->type < 0 || t->subcode < 0 ||
      !Number(Field(text, "FRAMES"), 0, kMaxFrames, &t->frames))
    return false;
  t->number = number;
  t->pregapType = t->type;
  if (withGaps) {
    if (!Number(Field(text, "PREGAP"), 0, kMaxFrames, &t->pregap) ||
        !Number(Field(text, "POSTGAP"), 0, kMaxFrames, &t->postgap))
      return false;
    std::string pgType = Field(text, "PGTYPE");
    if (!pgType.empty() && pgType[0] == 'V') {
      t->pregapStored = true;
      t->pregapType = TypeByName(pgType.substr(1));
      if (t->pregapType < 0 || t->pregap > t->frames) return false;
    }
  }
  t->padFrames = (kTrackPadding - t->frames % kTrackPadding) % kTrackPadding;
  return true;
}

bool ReadData(int fd, ReadAt read, const MetaEntry& e, std::vector<uint8_t>* data) {
  data->resize(e.length);
  return e.length == 0 || read(fd, e.dataOffset, data->data(), e.length);
}

bool ParseBinaryTracks(const std::vector<uint8_t>& data, std::vector<ChdTrack>* tracks) {
  if (data.size() < 4) return false;
  uint32_t count = GetU32BE(data.data());
  bool little = count > kMaxChdTracks;
  auto word = [&](size_t i) { return little ? GetU32LE(&data[4 * i]) : GetU32BE(&data[4 * i]); };
  count = word(0);
  if (count == 0 || count > kMaxChdTracks || data.size() < 4 + size_t(count) * kBinaryTrackWords * 4)
    return false;
  for (uint32_t n = 0; n < count; n++) {
    size_t w = 1 + size_t(n) * kBinaryTrackWords;
    ChdTrack t{};
    t.number = int(n + 1);
    t.type = int(word(w));
    t.subcode = int(word(w + 1));
    uint32_t dataBytes = word(w + 2), subBytes = word(w + 3), frames = word(w + 4), pad = word(w + 5);
    if (t.type < kChdMode1 || t.type > kChdAudio || t.subcode < kChdSubCooked || t.subcode > kChdSubNone ||
        dataBytes != uint32_t(TrackTypeBytes(t.type)) || subBytes > 96 || frames > kMaxFrames ||
        pad > kMaxFrames)
      return false;
    t.frames = int(frames);
    t.padFrames = int(pad);
    t.pregapType = t.type;
    tracks->push_back(t);
  }
  return true;
}

}  // namespace

int TrackTypeBytes(int type) {
  for (const TypeName& t : kTypes)
    if (t.type == type) return t.bytes;
  return 0;
}

const char* TrackTypeName(int type) {
  for (const TypeName& t : kTypes)
    if (t.type == type) return t.name;
  return "?";
}

bool ReadMetaEntries(int fd, ReadAt read, uint64_t offset, uint64_t fileBytes,
                     std::vector<MetaEntry>* entries) {
  entries->clear();
  while (offset != 0) {
    uint8_t head[kMetaHeadBytes];
    if (entries->size() >= kMaxMetaEntries || offset > fileBytes || fileBytes - offset < kMetaHeadBytes ||
        !read(fd, offset, head, sizeof head))
      return false;
    MetaEntry e{GetU32BE(head), head[4], offset + kMetaHeadBytes, GetU32BE(head + 4) & 0xFFFFFF};
    if (e.length > fileBytes - e.dataOffset) return false;
    entries->push_back(e);
    offset = GetU64BE(head + 8);
  }
  return true;
}

TrackListStatus ReadTrackList(int fd, ReadAt read, const std::vector<MetaEntry>& entries,
                              std::vector<ChdTrack>* tracks, std::string* why) {
  tracks->clear();
  bool text2 = false, text = false;
  const MetaEntry* binary = nullptr;
  for (const MetaEntry& e : entries) {
    if (e.tag == kTagGdRom || e.tag == kTagGdRomOld) return TrackListStatus::GdRom;
    text2 |= e.tag == kTagTrack2;
    text |= e.tag == kTagTrack;
    if (e.tag == kTagTrackBinary) binary = &e;
  }
  std::vector<uint8_t> data;
  if (text2 || text) {
    const uint32_t tag = text2 ? kTagTrack2 : kTagTrack;
    for (const MetaEntry& e : entries) {
      if (e.tag != tag) continue;
      if (e.length > kMaxTextBytes || !ReadData(fd, read, e, &data)) {
        *why = "a track entry cannot be read";
        return TrackListStatus::Damaged;
      }
      std::string line(data.begin(), data.end());
      line = line.substr(0, line.find('\0'));
      ChdTrack t{};
      if (!ParseTextTrack(line, text2, &t) || t.number != int(tracks->size()) + 1) {
        *why = "track entry " + std::to_string(tracks->size() + 1) + " cannot be read";
        return TrackListStatus::Damaged;
      }
      tracks->push_back(t);
    }
  } else if (binary) {
    if (binary->length > 4 + kMaxChdTracks * kBinaryTrackWords * 4 || !ReadData(fd, read, *binary, &data) ||
        !ParseBinaryTracks(data, tracks)) {
      *why = "the binary track list cannot be read";
      return TrackListStatus::Damaged;
    }
  } else {
    return TrackListStatus::NotCd;
  }
  if (tracks->empty()) return TrackListStatus::NotCd;
  uint64_t frame = 0;
  int64_t lba = 0;
  for (ChdTrack& t : *tracks) {
    t.firstFrame = frame;
    t.discStart = lba;
    frame += uint64_t(t.frames) + uint64_t(t.padFrames);
    lba += t.frames + (t.pregapStored ? 0 : t.pregap) + t.postgap;
  }
  return TrackListStatus::Ok;
}

}  // namespace chdread
