// CloneCD reader: the control file (".ccd", INI form, version 2 or 3) beside
// an image of 2352-byte raw sectors (".img"). The table-of-contents entries give each
// track's disc address; sectors between sessions (lead-out, lead-in, pregap)
// are not in the image, so later sessions' file offsets are shifted back.
#include <cstdlib>
#include <cstring>
#include <string>

#include "byte_io.h"
#include "disc_layout.h"
#include "file_lookup.h"
#include "ini_file.h"
#include "path_utils.h"

namespace {

constexpr int kMaxSessions = kMaxLayoutTracks;  // every session holds a track

bool Present(const std::string& value) {
  return !value.empty();
}
long Decimal(const std::string& value) {
  return strtol(value.c_str(), nullptr, 10);
}
long Hex(const std::string& value) {
  return long(strtoul(value.c_str(), nullptr, 16));
}

// The ".img" beside the control file, also when its name differs in case.
std::string ImageFileOf(const char* controlPath) {
  std::string img = ReplaceExtension(controlPath, ".img");
  return FindInFolder(FolderOf(img.c_str()), FileNamePart(img.c_str()));
}

struct Walk {
  int session = 0;
  int64_t leadOut = 0, previousLeadOut = 0;
  int64_t removed = 0;  // disc sectors before this session that the image does not hold
};

// One [Entry n] section. Result 1, or 0 when the entry cannot be a track of
// the layout (no point, a point past 99 or out of order, an unknown session).
int TakeEntry(const IniFile& ini, int n, int sessions, const int* preGapModes, const std::string& image,
              Walk* w, DiscLayout* layout) {
  char section[32];
  snprintf(section, sizeof section, "Entry %d", n);
  const std::string& pointText = GetIniValue(&ini, section, "Point");
  if (!Present(pointText)) return 0;
  long point = Hex(pointText);
  int64_t plba = Decimal(GetIniValue(&ini, section, "PLBA"));
  if (point == 0xA2) {
    w->previousLeadOut = w->leadOut;
    w->leadOut = plba;
  }
  if (point >= 0xA0) return 1;
  int t = int(point) - 1;
  if (t < 0 || t >= kMaxLayoutTracks || t != layout->trackCount) return 0;
  long s = Decimal(GetIniValue(&ini, section, "Session")) - 1;
  if (s < 0 || s >= sessions) return 0;

  LayoutTrack* track = &layout->tracks[layout->trackCount++];
  track->number = t;
  memcpy(track->filePath, image.c_str(), image.size() + 1);
  track->sectorSize = 2352;
  track->start = int(plba);
  if (s != w->session) {
    w->removed += plba - w->previousLeadOut;
    w->session = int(s);
  } else if (t != 0) {
    LayoutTrack* before = track - 1;
    before->length = int(plba - before->start);
  }
  track->fileOffset = uint64_t((plba - w->removed) * 2352);
  long control = Hex(GetIniValue(&ini, section, "Control"));
  if (!(control & 0x04))
    track->kind = kLayoutAudio;
  else
    track->kind = preGapModes[w->session] == 2 ? kLayoutMode2 : kLayoutMode1;
  track->length = int(w->leadOut - plba);
  return 1;
}

// The disc of a control file read. Result 1, or 0 (with the layout's
// refusal set for a version that is not read).
int ReadControlFile(const IniFile& ini, const std::string& image, DiscLayout* layout) {
  const std::string& version = GetIniValue(&ini, "CloneCD", "Version");
  const std::string& entries = GetIniValue(&ini, "Disc", "TocEntries");
  const std::string& sessionsText = GetIniValue(&ini, "Disc", "Sessions");
  const std::string& scrambled = GetIniValue(&ini, "Disc", "DataTracksScrambled");
  long sessions = Decimal(sessionsText);
  // Version 3 adds [TRACK n] sections that repeat what the entries say.
  if (Present(version) && Decimal(version) != 2 && Decimal(version) != 3) {
    RefuseVersion(layout, version.substr(0, sizeof layout->refusalDetail - 1).c_str());
    return 0;
  }
  if (!Present(version) || !Present(entries) || !Present(sessionsText) || !Present(scrambled) ||
      Decimal(scrambled) != 0 || sessions < 0 || sessions > kMaxSessions)
    return 0;
  int preGapModes[kMaxSessions] = {};
  for (int s = 0; s < sessions; s++) {
    char section[32];
    snprintf(section, sizeof section, "Session %d", s + 1);
    const std::string& mode = GetIniValue(&ini, section, "PreGapMode");
    if (!Present(mode)) return 0;
    preGapModes[s] = int(Decimal(mode));
  }
  // No more entries can be read than the file has sections.
  long count = Decimal(entries);
  if (count > long(ini.sections.size())) count = long(ini.sections.size());
  Walk walk;
  for (int n = 0; n < count; n++) {
    if (!TakeEntry(ini, n, int(sessions), preGapModes, image, &walk, layout)) return 0;
  }
  return 1;
}

}  // namespace

ReadResult ReadCloneCdFile(const char* path, DiscLayout* layout) {
  ResetLayout(layout, path);
  // The control file and its image beside it (an empty image holds no disc).
  std::string image = ImageFileOf(path);
  if (image.empty() || image.size() >= size_t(kMaxPathBytes) || FileSize(image.c_str()) <= 0)
    return ReadResult::Unreadable;
  IniFile ini;
  if (!ReadIniFile(path, &ini)) return ReadResult::Unreadable;
  int ok = ReadControlFile(ini, image, layout);
  const bool named = Present(GetIniValue(&ini, "CloneCD", "Version"));
  FreeIniFile(&ini);
  if (ok) return ReadResult::Ok;
  return named ? RefusalResult(*layout) : ReadResult::NotThisFormat;
}
