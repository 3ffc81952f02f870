// The progress of a run over many files (see batch_progress.h).
#include "batch_progress.h"

#include "message_catalogue.h"

BatchProgress::BatchProgress(int files, int64_t bytes, int workers)
    : start_(std::chrono::steady_clock::now()),
      files_(files),
      bytes_(bytes > 0 ? bytes : 0),
      slots_(size_t(workers < 1 ? 1 : workers)) {}

// Starting a file overwrites the slot, so a fraction left by the file before it can't count
// towards the new weight.
void BatchProgress::FileBegins(int slot, int64_t weight) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (slot < 0 || size_t(slot) >= slots_.size()) return;
  slots_[size_t(slot)] = {weight > 0 ? weight : 0, 0};
}

void BatchProgress::FileFraction(int slot, int64_t position, int64_t maximum) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (slot < 0 || size_t(slot) >= slots_.size() || maximum <= 0) return;
  double f = double(position) / double(maximum);
  slots_[size_t(slot)].fraction = f < 0 ? 0 : f > 1 ? 1 : f;
}

void BatchProgress::FileEnds(int slot) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counted before the slot check, so filesEnded includes a file whose slot is out of range,
  // though no weight is added for it.
  ended_++;
  if (slot < 0 || size_t(slot) >= slots_.size()) return;
  // The full weight counts whatever fraction was reached, and the slot is then emptied so that
  // Figures doesn't add it again.
  endedBytes_ += slots_[size_t(slot)].weight;
  slots_[size_t(slot)] = {};
}

BatchFigures BatchProgress::Figures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  BatchFigures f;
  f.files = files_;
  f.filesEnded = ended_;
  f.bytes = bytes_;
  double done = double(endedBytes_);
  for (const Slot& s : slots_) done += double(s.weight) * s.fraction;
  // The weights may add up to more than the announced total; the cap keeps the time left from
  // going negative.
  f.bytesDone = int64_t(done) < bytes_ ? int64_t(done) : bytes_;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // A second of work before a speed means anything.
  if (f.seconds >= 1 && f.bytesDone > 0) {
    // 300 MB of 900 MB after 10 seconds give 30 MB/s and 20 seconds left. Under a second both
    // fields keep their defaults, which BatchLine shows as "-".
    f.bytesPerSecond = double(f.bytesDone) / f.seconds;
    f.secondsLeft = double(f.bytes - f.bytesDone) / f.bytesPerSecond;
  }
  return f;
}

std::string ShownBytes(double bytes) {
  if (bytes < 1e6) return FormatText("%.0f KB", bytes / 1e3);
  if (bytes < 1e9) return FormatText("%.1f MB", bytes / 1e6);
  return FormatText("%.2f GB", bytes / 1e9);
}

namespace {

std::string ShownTime(double seconds) {
  // Adding 0.5 rounds to the nearest second: 3724.6 becomes 3725, shown as 1:02:05.
  long s = long(seconds + 0.5);
  if (s >= 3600) return FormatText("%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return FormatText("%ld:%02ld", s / 60, s % 60);
}

}  // namespace

std::string BatchLine(const BatchFigures& f, bool japanese) {
  std::string speed = f.bytesPerSecond > 0 ? ShownBytes(f.bytesPerSecond) + "/s" : "-";
  std::string left = f.secondsLeft >= 0 ? ShownTime(f.secondsLeft) : "-";
  return CatalogueText(MessageId::BatchProgressLine, japanese, f.filesEnded, f.files,
                       ShownBytes(double(f.bytesDone)), ShownBytes(double(f.bytes)), speed, left);
}
