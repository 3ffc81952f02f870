// Written files against their source (see output_check.h).
#include "output_check.h"

#include <nettle/sha1.h>

#include <cstdio>
#include <vector>

#include "byte_io.h"
#include "disc_image.h"
#include "job.h"
#include "disc_steps.h"
#include "mounted_disc.h"
#include "path_utils.h"

namespace {

constexpr size_t kChunk = size_t(1) << 20;  // bytes hashed at a time

std::string Hex(const uint8_t* d, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  // High half first: 0x3F gives "3f".
  for (size_t i = 0; i < n; i++) s += {kDigits[d[i] >> 4], kDigits[d[i] & 15]};
  return s;
}

// The SHA-1 of the written file; "" when it cannot be read whole.
std::string WrittenSha1(const std::string& path, int64_t size, Job& job) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "";
  std::vector<uint8_t> buffer(kChunk);
  sha1_ctx ctx;
  sha1_init(&ctx);
  int64_t done = 0;
  size_t got;
  while ((got = fread(buffer.data(), 1, buffer.size(), f)) > 0) {
    sha1_update(&ctx, got, buffer.data());
    done += int64_t(got);
    // Half the bytes count here and half in ViewSha1, so a file of N bytes hashed on both sides
    // adds about N to the progress.
    job.Progress().Add(int64_t(got) / 2);
    if (job.Stopped()) break;
  }
  // fread gives 0 both at the end and on an error, so ferror tells them apart. The byte count also
  // catches a file whose size changed since it was measured, and a stop before the last piece.
  const bool whole = !ferror(f) && done == size;
  fclose(f);
  if (!whole) return "";
  uint8_t d[SHA1_DIGEST_SIZE];
  sha1_digest(&ctx, sizeof d, d);
  return Hex(d, sizeof d);
}

// The SHA-1 of the view's file; "" when a sector of it cannot be made.
std::string ViewSha1(MountedDisc* view, size_t index, int64_t size, Job& job) {
  std::vector<uint8_t> buffer(kChunk);
  sha1_ctx ctx;
  sha1_init(&ctx);
  // Read may give fewer bytes than the buffer holds, so `at` moves by what came. Nothing returned
  // before `size` counts as a failure, which also keeps the loop from spinning.
  for (int64_t at = 0; at < size;) {
    MessageRequest fault;
    int64_t got = view->Read(index, at, buffer.size(), buffer.data(), &fault);
    if (got <= 0) return "";
    sha1_update(&ctx, size_t(got), buffer.data());
    at += got;
    job.Progress().Add(got / 2);
    if (job.Stopped()) return "";
  }
  uint8_t d[SHA1_DIGEST_SIZE];
  sha1_digest(&ctx, sizeof d, d);
  return Hex(d, sizeof d);
}

}  // namespace

std::unique_ptr<MountedDisc> OpenWrittenView(Job& job, const std::string& sourcePath) {
  std::unique_ptr<DiscSource> disc = OpenDisc(job, sourcePath, VziSource::Access::AtRandom);
  if (!disc) return nullptr;
  return std::make_unique<MountedDisc>(std::move(disc), job.Options, job.IsJapanese != 0);
}

std::vector<FileCheck> CheckWrittenBins(Job& job, MountedDisc* view, const std::string& folder) {
  std::vector<FileCheck> checks;
  const std::vector<MountedFile>& files = view->files();
  for (size_t i = 0; i < files.size(); i++) {
    const MountedFile& f = files[i];
    if (f.kind != MountedFile::Kind::Bin) continue;
    FileCheck c;
    c.path = folder + f.name;
    const bool japanese = job.IsJapanese != 0;
    // The size is compared first because it costs no reading; only a file of the right length is
    // hashed. A negative size is reported as a missing file.
    const int64_t size = FileSize(c.path.c_str());
    if (size < 0) {
      c.why = CatalogueText(MessageId::WrittenMissing, japanese, c.path);
    } else if (size != f.size) {
      c.why = CatalogueText(MessageId::WrittenSize, japanese, c.path, size, f.size);
    } else {
      const std::string written = WrittenSha1(c.path, size, job);
      // The source is read only once the written file has a hash. An empty string marks a failed
      // side, so `equal` also requires a non-empty hash: two failures must not pass as a match.
      const std::string made = written.empty() ? "" : ViewSha1(view, i, f.size, job);
      c.equal = !written.empty() && written == made;
      if (written.empty())
        c.why = CatalogueText(MessageId::WrittenUnreadable, japanese, c.path);
      else if (made.empty())
        c.why = CatalogueText(MessageId::WrittenSourceUnreadable, japanese);
      else if (!c.equal)
        c.why = CatalogueText(MessageId::WrittenDiffers, japanese, c.path, written, made);
    }
    checks.push_back(c);
    // The failed check is already in the list, so it is the last entry, and later BIN files have
    // none.
    if (!c.equal) break;
  }
  return checks;
}

bool AllEqual(const std::vector<FileCheck>& checks) {
  // An empty list means no BIN file was compared, which must not count as proof that the outputs
  // are good.
  if (checks.empty()) return false;
  for (const FileCheck& c : checks)
    if (!c.equal) return false;
  return true;
}
