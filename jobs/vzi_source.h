// A VZI image as a disc source (see disc_source.h): data tracks from its
// streams (plain, LZ, High Compress), 2048-byte blocks given the sync,
// header, EDC and ECC the image does not store; audio tracks from the WAV
// files it names, an MP3 in a WAV decoded once into a temporary file.
//
// Two readers stand behind it. A job that reads the disc front to back
// (-c, --chd, -v) opens it in order: a read that goes on where the last one
// of its track ended, or opens the next track, takes the image reader's
// runs, whose compressed chunks are read ahead and decoded on every core.
// Any other read (and every read of the mount, opened at random) takes
// StreamBlocks, which decodes the chunks a read touches and keeps a bounded
// cache of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "disc_image.h"
#include "disc_source.h"
#include "mode1_maker.h"

class StreamBlocks;
struct WavInfo;

// What a track's WAV file holds: CD audio as it is, an MP3 to decode, or
// neither (also when it could not be probed).
enum class CdAudioKind { Pcm, Mp3, Unusable };
CdAudioKind AudioKindOf(bool probed, const WavInfo& wav);
// The CD sector mode of a data track from its first run (its sectorMode and
// first block, null when it has none): 2048-byte blocks are mode 1; raw
// sectors say it in their header (a first track's reader has read it).
int DataTrackMode(const TrackRecord& t, int runSectorMode, const uint8_t* firstBlock);
// Why the reader stopped inside the current stream: Short when the image
// file ends there, Damaged when data it cannot decode comes first. Either
// way `block` names the first block of the chunk that stopped it.
ReadFault IncompleteStream(const DiscImage* image);

class VziSource : public DiscSource {
 public:
  enum class Access { InOrder, AtRandom };
  // The image, opened by OpenImage (its track table checked by the
  // caller); null when the random reader cannot open it (AtRandom).
  static std::unique_ptr<VziSource> Open(std::unique_ptr<DiscImage> image, Access access);
  ~VziSource() override;

  const DiscImage& Table() const override { return *image_; }
  int Mode(int track) override;
  bool Read(int track, int64_t first, int64_t count, uint8_t* out, ReadFault* fault) override;
  bool ReadUserData(int track, int64_t first, int64_t count, uint8_t* out, ReadFault* fault) override;
  TrackSound Sound(int track) override;
  // The random reader, once opened (the mount's benchmarks look into it).
  StreamBlocks* Blocks() { return random_.get(); }

 private:
  // A track's sound: where its PCM lies (its WAV's data, or an MP3 decoded
  // into a temporary file on the first read) and how many bytes there are.
  struct Audio {
    CdAudioKind kind = CdAudioKind::Unusable;
    bool missing = false;
    int fd = -1;
    int64_t dataOffset = 0;
    int64_t available = 0;  // PCM bytes; the track is padded with silence after them
    int mp3FrameSectors = 0;
    bool decoded = false;  // MP3: decoding was tried
    std::mutex decoding;
  };
  VziSource() = default;
  void ProbeAudio();
  bool OpenRandom();
  bool AudioRead(int track, int64_t first, int64_t count, uint8_t* out, ReadFault* fault);
  bool DecodeMp3(int track, Audio* audio);
  bool RandomRead(int track, int64_t first, int64_t count, uint8_t* out, bool userData, ReadFault* fault);
  // The reader in order (cursorLock_ held).
  bool Reaches(int s, int64_t first);
  bool EnterStream(int s);
  bool InOrderRead(int s, int64_t first, int64_t count, uint8_t* out, ReadFault* fault);
  bool NextRun(ReadFault* fault);

  std::unique_ptr<DiscImage> image_;
  Access access_ = Access::InOrder;
  std::vector<std::unique_ptr<Audio>> audio_;  // by track index
  std::mutex modeLock_;
  std::vector<int> modes_;  // by track index; -1: not known yet

  // The image reader, in order: its current stream, whether its first run
  // was read, the next block a caller gets, the run blocks are taken from
  // and how many of it are taken, a fault met in the stream, and whether a
  // later stream could not be reached.
  std::mutex cursorLock_;
  bool started_ = false;
  int64_t next_ = 0;
  BlockRun run_{};
  int used_ = 0;
  ReadFault streamFault_;
  bool lost_ = false;
  std::vector<BlockRun> held_, spare_;  // runs whose blocks wait in the batch being made
  std::vector<const uint8_t*> blocks_;  // the batch's 2048-byte blocks, in order
  Mode1Maker mode1_;                    // the sectors of 2048-byte blocks

  std::mutex randomLock_;  // opening the random reader
  std::unique_ptr<StreamBlocks> random_;
  std::atomic<bool> randomOpen_{false};
};
