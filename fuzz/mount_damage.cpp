// Damaged images against the mount (see mount_damage.h).
#include "mount_damage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "byte_io.h"
#include "chunk_decoders.h"
#include "conversion_options.h"
#include "disc_image.h"
#include "edc_ecc.h"
#include "mounted_disc.h"
#include "sector_synthesis.h"
#include "track_table_check.h"
#include "vzi_source.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kBlock = 2048;
constexpr int kSector = 2352;
constexpr int kSystemArea = 16;

// ============================================================ the images

struct TrackPlan {
  int method;     // vzi::kMethodLz or kMethodDeflate
  int runChunks;  // High Compress: chunks between fresh windows (0: never)
  int chunks;     // stored blocks: chunks x 16, the last chunk `tail` blocks short
  int tail;
  int gapAfter;  // blocks between this track and the next
};

// Chunk after chunk of text (words from a small vocabulary), zeros and
// random bytes, so that images hold coded and stored chunks of both sizes.
Bytes TrackBlocks(int blocks, uint32_t seed) {
  static const char* const kWords[] = {"sector", "track", "the", "image",  "of", "disc", "a",    "block",
                                       "chunk",  "read",  "and", "window", "to", "is",   "data", "on"};
  std::mt19937 random(seed);
  Bytes out;
  for (int b = 0; b < blocks; b++) {
    const int kind = (b / 16) % 5;  // per chunk: text, text, random, text, zeros
    Bytes block;
    if (kind == 2) {
      for (int i = 0; i < kBlock; i++) block.push_back(uint8_t(random()));
    } else if (kind == 4) {
      block.assign(kBlock, 0);
    } else {
      while (block.size() < size_t(kBlock)) {
        const char* w = kWords[random() % 16];
        block.insert(block.end(), w, w + strlen(w));
        block.push_back(random() % 9 == 0 ? '\n' : ' ');
      }
      block.resize(kBlock);
    }
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

// A multi-track image of the data tracks `plan`, written by the program's
// own writer. *stored gets each track's stored blocks.
bool WriteImage(const std::string& path, const std::vector<TrackPlan>& plan, std::vector<Bytes>* stored) {
  auto image = NewDiscImage();
  image->path = path;
  image->discFlags = kDiscHasData;
  int start = 0;
  for (size_t i = 0; i < plan.size(); i++) {
    const int blocks = plan[i].chunks * 16 - plan[i].tail;
    stored->push_back(TrackBlocks(blocks, uint32_t(7 + i)));
    TrackRecord& t = image->tracks[i];
    t.number = int(i);
    t.type = kTrackData;
    t.start = start;
    t.length = blocks + (i == 0 ? kSystemArea : 0);
    t.postGap = i + 1 < plan.size() ? plan[i].gapAfter : 0;
    t.blockSize = kBlock;
    AddStream(image.get(), int(i), plan[i].method, 0);
    start += t.length + t.postGap;
  }
  image->trackCount = int(plan.size());
  FILE* file = fopen(path.c_str(), "wb+");
  if (!file) return false;
  image->file = file;
  bool ok = WriteImageHeader(image.get(), file) == 1;
  for (size_t k = 0; ok && k < plan.size(); k++) {
    StreamRecord* s = &image->streams[k];
    image->currentStream = s;
    s->blocksDone = k == 0 ? kSystemArea : 0;
    ChunkCoding coding;
    coding.method = plan[k].method;
    coding.runChunks = plan[k].runChunks;
    coding.threads = 1;
    CompressedStreamWriter writer;
    const Bytes& data = (*stored)[k];
    const int blocks = int(data.size() / kBlock);
    ok = BeginCompressedStream(image.get(), &writer, coding) == 1 &&
         WriteCompressedBlocks(image.get(), &writer, data.data(), blocks) == blocks &&
         FinishCompressedStream(image.get(), &writer) == 1;
  }
  ok = ok && WriteImageHeader(image.get(), file) == 1;
  image->file = nullptr;
  return fclose(file) == 0 && ok;
}

// ============================================================ a whole decode

// Every stored block of every stream as the reader hands them out in
// order; false when a stream ends early (the decode -c and -v run fails).
bool DecodeWhole(const std::string& path, std::vector<Bytes>* blocks) {
  auto image = NewDiscImage();
  if (!OpenImage(path.c_str(), image.get())) return false;
  for (int k = 0; k < image->streamCount; k++) {
    if (k > 0 && !NextStream(image.get())) return false;
    StreamRecord* s = image->currentStream;
    BlockRun run{};
    run.blockSize = s->track->blockSize;
    Bytes data;
    int n = ReadFirstRun(image.get(), &run);
    while (n > 0) {
      data.insert(data.end(), run.buffer.begin(), run.buffer.begin() + size_t(n) * size_t(run.blockSize));
      if (s->blocksDone >= s->track->length) break;
      n = ReadNextRun(image.get(), &run);
    }
    blocks->push_back(std::move(data));
    if (s->blocksDone < s->track->length) return false;
  }
  return true;
}

// ============================================================ damage

// The recipe's bytes, taken one value at a time (zeros once used up).
struct Recipe {
  const uint8_t* data;
  size_t size, at = 0;
  uint32_t Next(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++) v = v << 8 | (at < size ? data[at++] : 0);
    return v;
  }
};

// Where each chunk of the undamaged image lies, from its chunk tables.
struct ChunkPlace {
  int64_t offset, end;  // header and the byte after the chunk
  bool stored;
  int64_t table;  // where its chunk-table value lies
};

std::vector<ChunkPlace> ChunkPlaces(const Bytes& file) {
  std::vector<ChunkPlace> places;
  for (int i = 0; i < vzi::kMaxTracks; i++) {
    const size_t entry = size_t(vzi::kHeaderBytes) + 6 + 5 * size_t(i);
    if (entry + 5 > file.size() || file[entry + 4] == 0) break;
    const uint8_t* record = &file[512 + 137 * size_t(i)];
    // A first track's start is stored 16 blocks on: end - start counts its stored blocks.
    const int64_t chunks = (int64_t(GetU32LE(record + 4)) - int64_t(GetU32LE(record)) + 15) / 16;
    const int64_t table = GetU32LE(record + 9);
    for (int64_t k = 0; k < chunks; k++) {
      const int64_t at = GetU32LE(&file[size_t(table + 4 * k)]),
                    end = GetU32LE(&file[size_t(table + 4 * k + 4)]);
      places.push_back({at, end, !(GetU16LE(&file[size_t(at)]) & vzi::kChunkCompressedBit), table + 4 * k});
    }
  }
  return places;
}

// Damages `file` as the recipe says; the text says how.
std::string Damage(Bytes* file, const std::vector<ChunkPlace>& chunks, Recipe* r) {
  const uint32_t kind = r->Next(1) % 7;
  const size_t data = vzi::kHeaderBytes + vzi::kDirectoryBytes;  // the streams begin here
  const size_t span = file->size() - data;
  const size_t at = data + r->Next(3) % span;
  const ChunkPlace& chunk = chunks[r->Next(2) % chunks.size()];
  char text[160];
  switch (kind) {
    case 0: {  // 1 to 3 bits flipped in one byte
      const uint32_t bits = r->Next(1) | 1;
      (*file)[at] ^= uint8_t(bits);
      snprintf(text, sizeof text, "bits %02x flipped at %zu", bits, at);
      break;
    }
    case 1: {  // a run of random bytes
      const size_t n = std::min<size_t>(1 + r->Next(2) % 4096, file->size() - at);
      std::mt19937 random(r->Next(4));
      for (size_t i = 0; i < n; i++) (*file)[at + i] = uint8_t(random());
      snprintf(text, sizeof text, "%zu random bytes at %zu", n, at);
      break;
    }
    case 2: {  // a chunk header changed
      static const uint32_t kHeaders[] = {0xFFFF, 0x8001, 0x7FFF, 0x7FFE, 0x0000, 0x8000};
      const uint32_t v = r->Next(1) % 7;
      const uint32_t header = v < 6 ? kHeaders[v] : r->Next(2);
      (*file)[size_t(chunk.offset)] = uint8_t(header);
      (*file)[size_t(chunk.offset) + 1] = uint8_t(header >> 8);
      snprintf(text, sizeof text, "chunk header at %lld set to %04x", (long long)chunk.offset, header);
      break;
    }
    case 3:  // the file cut
      file->resize(at);
      snprintf(text, sizeof text, "cut at %zu", at);
      break;
    case 4: {  // the layout code of a compressed single-track image
      static const uint16_t kLayouts[] = {1, 3, 6, 8};
      const uint16_t layout = kLayouts[r->Next(1) % 4];
      (*file)[0] = uint8_t(layout);
      (*file)[1] = 0;
      snprintf(text, sizeof text, "layout code set to %u", layout);
      break;
    }
    case 5: {  // a chunk-table value changed
      const uint32_t v = r->Next(4);
      for (int i = 0; i < 4; i++) (*file)[size_t(chunk.table) + size_t(i)] = uint8_t(v >> (8 * i));
      snprintf(text, sizeof text, "chunk table value at %lld set to %u", (long long)chunk.table, v);
      break;
    }
    default: {  // a byte in the middle of a chunk
      const size_t middle = size_t(chunk.offset + chunk.end) / 2;
      const uint32_t bits = r->Next(1) | 1;
      (*file)[middle] ^= uint8_t(bits);
      snprintf(text, sizeof text, "bits %02x flipped in the middle of the chunk at %lld (%zu)", bits,
               (long long)chunk.offset, middle);
      break;
    }
  }
  return text;
}

// ============================================================ the mounted files

struct Reference {
  std::string path;
  Bytes file;                          // the image's bytes
  std::vector<Bytes> blocks;           // stored blocks of each stream
  std::vector<ChunkPlace> chunks;      // where its chunks lie
  std::map<std::string, Bytes> files;  // the mounted files by name
};

// The image opened as --mount opens it: a track table the check refuses
// is not mounted.
std::unique_ptr<MountedDisc> OpenMounted(const std::string& path, const ConversionOptions& options) {
  std::unique_ptr<DiscImage> image = NewDiscImage();
  if (!OpenImage(path.c_str(), image.get())) return nullptr;
  if (!CheckTrackTableOf(image.get(), path, false).faults.empty()) return nullptr;
  std::unique_ptr<DiscSource> source = VziSource::Open(std::move(image), VziSource::Access::AtRandom);
  if (!source) return nullptr;
  return std::make_unique<MountedDisc>(std::move(source), options, false);
}

// Every byte of a mounted file, read whole (the undamaged image reads).
bool ReadWhole(MountedDisc* disc, size_t index, Bytes* out) {
  out->resize(size_t(disc->files()[index].size));
  MessageRequest fault;
  return disc->Read(index, 0, out->size(), out->data(), &fault) == int64_t(out->size());
}

// A mode-1 sector as -c makes it around a stored block.
Bytes Mode1(const uint8_t* block, uint32_t lba) {
  Bytes sector(kSector, 0);
  BuildSectorHead(sector.data(), lba, 1);
  memcpy(sector.data() + 16, block, kBlock);
  FillMode1Tail(sector.data());
  return sector;
}

}  // namespace

struct MountDamageCheck::Impl {
  std::string folder;
  std::vector<Reference> images;
  ConversionOptions options;
  bool ready = false;
};

MountDamageCheck::MountDamageCheck(const std::string& folder) : impl_(std::make_unique<Impl>()) {
  impl_->folder = folder;
  mkdir((folder + "/damaged").c_str(), 0700);
  const std::vector<std::vector<TrackPlan>> plans = {
      {{vzi::kMethodLz, 0, 10, 0, 4}, {vzi::kMethodLz, 0, 4, 9, 0}},
      {{vzi::kMethodDeflate, 4, 12, 0, 4}, {vzi::kMethodDeflate, 0, 6, 7, 0}},
  };
  impl_->ready = true;
  for (size_t i = 0; i < plans.size(); i++) {
    Reference ref;
    ref.path = folder + (i == 0 ? "/lz.vzi" : "/hc.vzi");
    std::vector<Bytes> stored, decoded;
    bool ok = WriteImage(ref.path, plans[i], &stored) && DecodeWhole(ref.path, &decoded);
    for (size_t k = 0; ok && k < stored.size(); k++) {
      // The first track's system area comes first in a decode.
      Bytes expected(k == 0 ? size_t(kSystemArea) * kBlock : 0, 0);
      expected.insert(expected.end(), stored[k].begin(), stored[k].end());
      ok = decoded[k] == expected;
    }
    FILE* f = fopen(ref.path.c_str(), "rb");
    if (f) {
      ref.file.resize(1 << 24);
      ref.file.resize(fread(ref.file.data(), 1, ref.file.size(), f));
      fclose(f);
    }
    auto disc = ok ? OpenMounted(ref.path, impl_->options) : nullptr;
    for (size_t k = 0; disc && k < disc->files().size(); k++)
      ok = ok && ReadWhole(disc.get(), k, &ref.files[disc->files()[k].name]);
    ref.blocks = std::move(decoded);
    ref.chunks = ChunkPlaces(ref.file);
    impl_->ready = impl_->ready && ok && disc && !ref.chunks.empty();
    impl_->images.push_back(std::move(ref));
  }
}

MountDamageCheck::~MountDamageCheck() {
  for (const Reference& ref : impl_->images) unlink(ref.path.c_str());
  for (const Reference& ref : impl_->images)
    unlink((impl_->folder + "/damaged" + ref.path.substr(ref.path.rfind('/'))).c_str());
  rmdir((impl_->folder + "/damaged").c_str());
}

bool MountDamageCheck::ready() const {
  return impl_->ready;
}

MountDamageCheck::Result MountDamageCheck::Run(const uint8_t* data, size_t size) {
  Result result;
  Recipe recipe{data, size};
  const Reference& ref = impl_->images[recipe.Next(1) % impl_->images.size()];
  Bytes file = ref.file;
  result.damage = Damage(&file, ref.chunks, &recipe);
  // Under the undamaged image's name, so that the mounted files are named alike.
  const std::string path = impl_->folder + "/damaged/" + ref.path.substr(ref.path.rfind('/') + 1);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(file.data(), 1, file.size(), f) != file.size() || fclose(f) != 0) {
    result.broken = "cannot write " + path;
    return result;
  }
  // Bytes of a stored chunk the damage changed: no check can see them.
  const size_t changedFrom =
      std::mismatch(file.begin(), file.end(), ref.file.begin(), ref.file.end()).first - file.begin();
  size_t changedTo = std::min(file.size(), ref.file.size());
  while (changedTo > changedFrom && file[changedTo - 1] == ref.file[changedTo - 1]) changedTo--;
  auto uncheckable = [&](int s, int64_t block) {  // block: from the stream's first stored block
    int64_t chunk = block / 16;
    for (int k = 0; k < s; k++)
      chunk += (int64_t(ref.blocks[size_t(k)].size()) / kBlock - (k == 0 ? 16 : 0) + 15) / 16;
    const ChunkPlace& c = ref.chunks[size_t(chunk)];
    return c.stored && size_t(c.offset + 2) < changedTo && size_t(c.end) > changedFrom;
  };

  std::vector<Bytes> decoded;
  result.decodeFailed = !DecodeWhole(path, &decoded);
  auto disc = OpenMounted(path, impl_->options);
  if (!disc) return result;  // refused as a whole: nothing is handed out

  // Every unit of every file, read in spans of random length in random
  // order; a span that fails is read again unit by unit.
  struct Span {
    size_t file;
    int64_t first, count;
  };
  std::vector<Span> spans;
  std::mt19937 random(uint32_t(size * 131 + (size ? data[0] : 0)));
  for (size_t i = 0; i < disc->files().size(); i++) {
    const MountedFile& f = disc->files()[i];
    if (f.kind == MountedFile::Kind::Sheet) continue;
    const int64_t unit = f.kind == MountedFile::Kind::Bin ? kSector : f.outputSize;
    // A damaged layout may make a file of hundreds of megabytes: its
    // beginning, as long as the images' files, and a sample of the rest.
    const int64_t units = f.size / unit, whole = std::min<int64_t>(units, 1024);
    for (int64_t u = 0; u < whole;) {
      const int64_t n = std::min<int64_t>(whole - u, 1 + random() % 40);
      spans.push_back({i, u, n});
      u += n;
    }
    for (int k = 0; k < 16 && whole < units; k++)
      spans.push_back({i, whole + int64_t(random() % uint64_t(units - whole)), 1});
  }
  std::shuffle(spans.begin(), spans.end(), random);
  char where[200];
  auto check = [&](const MountedFile& f, int64_t u, const uint8_t* got) {
    const int64_t unit = f.kind == MountedFile::Kind::Bin ? kSector : f.outputSize;
    // Which stream block the unit holds, if any, and its LBA.
    int s = -1;
    int64_t block = -1, lba = 0;
    const DiscImage& image = disc->disc().Table();
    if (f.kind == MountedFile::Kind::Track) {
      s = image.tracks[f.track].stream ? image.tracks[f.track].stream->index : -1;
      block = u;
    } else {
      for (const CueBinFile::Part& t : f.tracks) {
        const int64_t first = t.begin + t.gap;
        if (u >= first && u < first + image.tracks[t.track].length && image.tracks[t.track].stream) {
          s = image.tracks[t.track].stream->index;
          block = u - first;
          lba = image.tracks[t.track].start + block;
        }
      }
    }
    snprintf(where, sizeof where, "%s unit %lld (stream %d block %lld)", f.name.c_str(), (long long)u, s,
             (long long)block);
    auto same = ref.files.find(f.name);
    const bool asBefore = same != ref.files.end() && int64_t(same->second.size()) >= (u + 1) * unit &&
                          memcmp(got, &same->second[size_t(u * unit)], size_t(unit)) == 0;
    if (s < 0) return asBefore;  // a gap sector: made, never read from the image
    if (!result.decodeFailed) {
      // As the whole decode gives it.
      if (s < 0 || size_t(s) >= decoded.size() || size_t(block + 1) * kBlock > decoded[size_t(s)].size())
        return false;
      const uint8_t* b = &decoded[size_t(s)][size_t(block) * kBlock];
      if (f.kind == MountedFile::Kind::Track) return memcmp(got, b, size_t(unit)) == 0;
      return memcmp(got, Mode1(b, uint32_t(lba)).data(), kSector) == 0;
    }
    if (asBefore) return true;
    const int64_t stored = block - (s == 0 ? kSystemArea : 0);
    return s >= 0 && stored >= 0 && size_t(s) < ref.blocks.size() && uncheckable(s, stored);
  };
  Bytes buffer;
  for (const Span& span : spans) {
    const MountedFile& f = disc->files()[span.file];
    const int64_t unit = f.kind == MountedFile::Kind::Bin ? kSector : f.outputSize;
    buffer.resize(size_t(span.count * unit));
    MessageRequest fault;
    if (disc->Read(span.file, span.first * unit, buffer.size(), buffer.data(), &fault) ==
        int64_t(buffer.size())) {
      for (int64_t u = 0; u < span.count && result.broken.empty(); u++)
        if (!check(f, span.first + u, &buffer[size_t(u * unit)]))
          result.broken = std::string("wrong bytes: ") + where;
      result.unitsRead += span.count;
      continue;
    }
    for (int64_t u = span.first; u < span.first + span.count && result.broken.empty(); u++) {
      if (disc->Read(span.file, u * unit, size_t(unit), buffer.data(), &fault) == unit) {
        if (!check(f, u, buffer.data())) result.broken = std::string("wrong bytes: ") + where;
        result.unitsRead++;
        continue;
      }
      result.unitsFailed++;
      if (!result.decodeFailed) {
        check(f, u, buffer.data());
        result.broken = std::string("a read failed where a whole decode succeeds: ") + where;
      }
    }
    if (!result.broken.empty()) break;
  }
  return result;
}
