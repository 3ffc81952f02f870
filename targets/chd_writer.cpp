// The compressed CD image writer (see chd_writer.h and chd_format.h).
//
// Hunks pass through a ring of slots: the caller fills a hunk, a worker
// thread hashes and compresses it, and the caller commits finished hunks in
// hunk order (a hunk equal to one already in the file becomes a reference to
// it), so the compressed hunks lie back to back as the map requires. At most
// a few hunks per worker are under way, so memory stays small and a stop or
// a failure loses little work.
#include "chd_writer.h"

#include <nettle/sha1.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "byte_io.h"
#include "chd_codecs.h"
#include "chd_format.h"
#include "chd_map.h"

namespace chd {

namespace {

constexpr size_t kOutputBuffer = size_t(1) << 20;  // bytes gathered before a write

struct Digest {
  uint8_t bytes[SHA1_DIGEST_SIZE];
  bool operator==(const Digest& o) const { return memcmp(bytes, o.bytes, sizeof bytes) == 0; }
};
struct DigestHash {
  size_t operator()(const Digest& d) const {
    size_t h;
    memcpy(&h, d.bytes, sizeof h);  // a SHA-1 is spread enough already
    return h;
  }
};

Digest Sha1Of(const uint8_t* data, size_t size) {
  sha1_ctx ctx;
  sha1_init(&ctx);
  sha1_update(&ctx, size, data);
  Digest d;
  sha1_digest(&ctx, sizeof d.bytes, d.bytes);
  return d;
}

std::string Hex(const Digest& d) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : d.bytes) s += {kDigits[b >> 4], kDigits[b & 15]};
  return s;
}

const char* TypeName(TrackType type) {
  return type == TrackType::Mode1 ? "MODE1_RAW" : type == TrackType::Mode2 ? "MODE2_RAW" : "AUDIO";
}

// One hunk on its way through a worker.
struct Slot {
  std::vector<uint8_t> data = std::vector<uint8_t>(kHunkBytes);
  bool audio = false;
  bool done = false;
  bool known = false;  // equal to a hunk already in the file: not compressed
  Digest sha1{};
  uint16_t crc = 0;
  CompressedHunk result;
};

}  // namespace

struct Writer::State {
  int fd;
  CodecSet set;  // the codecs hunks are written with
  int error = 0;
  bool failed = false;

  // the hunk being filled
  std::vector<uint8_t> hunk = std::vector<uint8_t>(kHunkBytes, 0);
  int framesInHunk = 0;
  bool hunkAudio = false;

  sha1_ctx rawSha1;
  Digest dataDigest{}, overallDigest{};
  uint64_t logicalFrames = 0;
  int64_t trackFrames = 0;  // frames of the current track so far
  std::vector<std::string> trackEntries;

  // the file
  std::vector<uint8_t> output;
  uint64_t fileOffset = 0;  // where the next byte lands
  std::vector<MapEntry> map;
  std::unordered_map<Digest, uint32_t, DigestHash> inFile;  // hunks written, by content (guarded by lock)

  // the workers
  std::mutex lock;
  std::condition_variable workReady, workDone;
  std::vector<Slot> slots;
  size_t oldest = 0, inFlight = 0;  // ring of slots in hunk order
  std::deque<Slot*> queue;          // filled, waiting for a worker
  bool stopping = false;
  std::vector<std::thread> workers;

  State(int out, unsigned threads, CodecSet codecs) : fd(out), set(codecs) {
    sha1_init(&rawSha1);
    if (fd < 0) return;  // the SHA-1s alone
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    slots.resize(3 * size_t(threads));
    output.reserve(kOutputBuffer + kHunkBytes);
    output.resize(kHeaderBytes, 0);  // the header goes in last
    fileOffset = kHeaderBytes;
    for (unsigned i = 0; i < threads; i++) workers.emplace_back([this] { Work(); });
  }

  ~State() {
    {
      std::lock_guard<std::mutex> g(lock);
      stopping = true;
    }
    workReady.notify_all();
    for (std::thread& t : workers) t.join();
  }

  void Work() {
    HunkCompressor compressor(set);
    std::unique_lock<std::mutex> g(lock);
    for (;;) {
      workReady.wait(g, [&] { return stopping || !queue.empty(); });
      if (stopping) return;
      Slot* s = queue.front();
      queue.pop_front();
      g.unlock();
      s->sha1 = Sha1Of(s->data.data(), kHunkBytes);
      s->crc = Crc16(s->data.data(), kHunkBytes);
      g.lock();
      s->known = inFile.count(s->sha1) > 0;
      g.unlock();
      if (!s->known) compressor.Compress(s->data.data(), s->audio, &s->result);
      g.lock();
      s->done = true;
      workDone.notify_all();
    }
  }

  // ---- output

  bool Flush() {
    if (!failed && !output.empty() && WriteAll(fd, output.data(), output.size()) != 1) {
      error = errno;
      failed = true;
    }
    output.clear();
    return !failed;
  }

  void Append(const uint8_t* bytes, size_t size) {
    output.insert(output.end(), bytes, bytes + size);
    fileOffset += size;
    if (output.size() >= kOutputBuffer) Flush();
  }

  // ---- hunks

  // The oldest hunk under way, once its worker is done, into the file.
  void CommitOldest() {
    Slot& s = slots[oldest];
    {
      std::unique_lock<std::mutex> g(lock);
      workDone.wait(g, [&] { return s.done; });
    }
    const uint32_t number = uint32_t(map.size());
    auto earlier = inFile.find(s.sha1);  // only this thread adds to inFile
    if (earlier != inFile.end()) {
      map.push_back({kHunkSelf, 0, earlier->second, 0});
    } else {
      map.push_back({s.result.kind, uint32_t(s.result.bytes.size()), fileOffset, s.crc});
      Append(s.result.bytes.data(), s.result.bytes.size());
      std::lock_guard<std::mutex> g(lock);
      inFile.emplace(s.sha1, number);
    }
    s.done = false;
    oldest = (oldest + 1) % slots.size();
    inFlight--;
  }

  // Hands the filled hunk (its first `frames` frames data, the rest zero) to a worker.
  void Submit() {
    sha1_update(&rawSha1, size_t(framesInHunk) * kFrameBytes, hunk.data());
    logicalFrames += uint64_t(framesInHunk);
    if (fd < 0) {
      std::fill(hunk.begin(), hunk.end(), 0);
      framesInHunk = 0;
      hunkAudio = false;
      return;
    }
    if (inFlight == slots.size()) CommitOldest();
    Slot& s = slots[(oldest + inFlight) % slots.size()];
    s.data.swap(hunk);
    s.audio = hunkAudio;
    inFlight++;
    {
      std::lock_guard<std::mutex> g(lock);
      queue.push_back(&s);
    }
    workReady.notify_one();
    std::fill(hunk.begin(), hunk.end(), 0);
    framesInHunk = 0;
    hunkAudio = false;
    while (inFlight > 0 && IsDone(slots[oldest])) CommitOldest();
  }

  bool IsDone(const Slot& s) {
    std::lock_guard<std::mutex> g(lock);
    return s.done;
  }

  // One frame: the sector (samples turned big-endian for audio) and a zero subcode.
  void AddFrame(const uint8_t* sector, TrackType type) {
    uint8_t* frame = hunk.data() + framesInHunk * kFrameBytes;
    if (type == TrackType::Audio) {
      for (int i = 0; i < kSectorBytes; i += 2) {
        frame[i] = sector[i + 1];
        frame[i + 1] = sector[i];
      }
      hunkAudio = true;
    } else if (sector) {
      memcpy(frame, sector, kSectorBytes);
    }
    if (++framesInHunk == kFramesPerHunk) Submit();
  }

  // ---- the closing parts

  void WriteTrackEntries() {
    for (size_t i = 0; i < trackEntries.size(); i++) {
      const std::string& text = trackEntries[i];
      const size_t length = text.size() + 1;  // with its terminating zero
      uint8_t head[kMetaHeadBytes] = {};
      PutBE(head, kTrackMetaTag, 4);
      head[4] = kMetaChecksummed;
      PutBE(head + 5, length, 3);
      const bool last = i + 1 == trackEntries.size();
      PutBE(head + 8, last ? 0 : fileOffset + kMetaHeadBytes + length, 8);
      Append(head, sizeof head);
      Append(reinterpret_cast<const uint8_t*>(text.c_str()), length);
    }
  }

  // The SHA-1 of the data's SHA-1 followed by the checksummed entries'
  // tags and SHA-1s, sorted.
  Digest Overall() const {
    std::vector<std::vector<uint8_t>> hashes;
    for (const std::string& text : trackEntries) {
      std::vector<uint8_t> h(4 + SHA1_DIGEST_SIZE);
      PutBE(h.data(), kTrackMetaTag, 4);
      Digest d = Sha1Of(reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1);
      memcpy(h.data() + 4, d.bytes, sizeof d.bytes);
      hashes.push_back(h);
    }
    std::sort(hashes.begin(), hashes.end());
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, sizeof dataDigest.bytes, dataDigest.bytes);
    for (const auto& h : hashes) sha1_update(&ctx, h.size(), h.data());
    Digest d;
    sha1_digest(&ctx, sizeof d.bytes, d.bytes);
    return d;
  }

  std::vector<uint8_t> Header(uint64_t mapOffset, uint64_t metaOffset) const {
    std::vector<uint8_t> h(kHeaderBytes, 0);
    memcpy(h.data(), "MComprHD", 8);
    PutBE(&h[kHeaderLength], kHeaderBytes, 4);
    PutBE(&h[kHeaderVersion], kVersion, 4);
    for (int i = 0; i < 4; i++) PutBE(&h[kHeaderCodecs + 4 * i], CodecsOf(set)[i], 4);
    PutBE(&h[kHeaderLogicalBytes], logicalFrames * kFrameBytes, 8);
    PutBE(&h[kHeaderMapOffset], mapOffset, 8);
    PutBE(&h[kHeaderMetaOffset], metaOffset, 8);
    PutBE(&h[kHeaderHunkBytes], kHunkBytes, 4);
    PutBE(&h[kHeaderUnitBytes], kFrameBytes, 4);
    memcpy(&h[kHeaderRawSha1], dataDigest.bytes, SHA1_DIGEST_SIZE);
    memcpy(&h[kHeaderSha1], overallDigest.bytes, SHA1_DIGEST_SIZE);
    return h;  // no parent: its SHA-1 stays zero
  }
};

Writer::Writer(int fd, unsigned threads, CodecSet codecs)
    : state_(std::make_unique<State>(fd, threads, codecs)) {}
Writer::~Writer() = default;

bool Writer::Put(const uint8_t* sectors, size_t count, TrackType type) {
  State& s = *state_;
  for (size_t i = 0; i < count && !s.failed; i++) s.AddFrame(sectors + i * kSectorBytes, type);
  s.trackFrames += int64_t(count);
  return !s.failed;
}

bool Writer::EndTrack(TrackType type, int64_t pregap) {
  State& s = *state_;
  const int64_t frames = s.trackFrames;
  for (int64_t i = frames; i % kTrackPadding != 0 && !s.failed; i++) s.AddFrame(nullptr, TrackType::Mode1);
  const char* name = TypeName(type);
  std::string pregapType = pregap > 0 ? std::string("V") + name : "MODE1";
  s.trackEntries.push_back("TRACK:" + std::to_string(s.trackEntries.size() + 1) + " TYPE:" + name +
                           " SUBTYPE:NONE FRAMES:" + std::to_string(frames) + " PREGAP:" +
                           std::to_string(pregap) + " PGTYPE:" + pregapType + " PGSUB:NONE POSTGAP:0");
  s.trackFrames = 0;
  return !s.failed;
}

bool Writer::Finish() {
  State& s = *state_;
  if (s.trackEntries.empty()) return false;
  if (s.framesInHunk > 0) s.Submit();
  while (s.inFlight > 0) s.CommitOldest();
  sha1_digest(&s.rawSha1, SHA1_DIGEST_SIZE, s.dataDigest.bytes);
  s.overallDigest = s.Overall();
  if (s.fd < 0) return true;

  const uint64_t mapOffset = s.fileOffset;
  std::vector<uint8_t> map = EncodeMap(s.map);
  s.Append(map.data(), map.size());
  const uint64_t metaOffset = s.fileOffset;
  s.WriteTrackEntries();
  if (!s.Flush()) return false;
  std::vector<uint8_t> header = s.Header(mapOffset, metaOffset);
  if (pwrite(s.fd, header.data(), header.size(), 0) != ssize_t(header.size())) {
    s.error = errno ? errno : EIO;
    s.failed = true;
  }
  return !s.failed;
}

int Writer::error() const {
  return state_->error;
}
std::string StatedSha1(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "";
  uint8_t h[kHeaderBytes];
  const bool read = fread(h, 1, sizeof h, f) == sizeof h;
  fseeko(f, 0, SEEK_END);
  const uint64_t size = uint64_t(ftello(f));
  fclose(f);
  if (!read || memcmp(h, "MComprHD", 8) != 0 || GetBE(h + kHeaderLength, 4) != uint64_t(kHeaderBytes) ||
      GetBE(h + kHeaderVersion, 4) != uint64_t(kVersion))
    return "";
  // The track entries come last: a file that holds them was written whole.
  const uint64_t meta = GetBE(h + kHeaderMetaOffset, 8);
  if (meta < kHeaderBytes || meta + kMetaHeadBytes > size) return "";
  Digest d;
  memcpy(d.bytes, h + kHeaderSha1, sizeof d.bytes);
  return Hex(d);
}

std::string Writer::dataSha1() const {
  return Hex(state_->dataDigest);
}
std::string Writer::sha1() const {
  return Hex(state_->overallDigest);
}

}  // namespace chd
