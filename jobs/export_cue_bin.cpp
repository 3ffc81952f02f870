// CUE/BIN writing (see export_cue_bin.h).
#include "export_cue_bin.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "block_pipeline.h"
#include "byte_io.h"
#include "cd_address.h"
#include "disc_formats.h"
#include "disc_image.h"
#include "mounted_disc.h"
#include "output_check.h"
#include "cue_sheet.h"
#include "disc_steps.h"
#include "output_names.h"
#include "source_removal.h"
#include "path_utils.h"

namespace {

constexpr int kSector = kCdSectorBytes;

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

}  // namespace

// Sectors into the open BIN file, written by a thread of their own in
// large blocks while the next ones are made (the sector tails are work).
// Sectors are made in the block the writer takes next, so it writes them
// from where they were made.
class BinSink : public SectorSink {
 public:
  explicit BinSink(int fd)
      : writer_(kSectorBatch * kSector, 3, [fd, this](const uint8_t* bytes, size_t size) {
          if (WriteAll(fd, bytes, size) == 1) return true;
          error_ = errno ? errno : EIO;  // read once the pipeline has refused
          return false;
        }) {}
  uint8_t* Room(size_t* count) override {
    size_t bytes;
    uint8_t* room = writer_.Room(&bytes);  // whole sectors: only whole ones are put
    *count = std::min(*count, bytes / kSector);
    return room;
  }
  bool Put(const uint8_t* sectors, size_t count) override {
    sectors_ += int64_t(count);
    return Told(writer_.Put(sectors, count * kSector));
  }
  bool Finish() { return Told(writer_.Finish()); }
  int64_t sectors() const { return sectors_; }  // handed so far

 private:
  // The writer thread's reason, handed to this thread's errno.
  bool Told(bool taken) {
    if (!taken) errno = error_;
    return taken;
  }
  int error_ = 0;  // errno of the failed write, set before the pipeline refuses
  BlockPipeline writer_;
  int64_t sectors_ = 0;
};

ExportCueBin::ExportCueBin(JobHost* host, const ConversionOptions& options) : Job(host, options) {}

ExportCueBin::~ExportCueBin() = default;

bool ExportCueBin::OpenBin(const std::string& name) {
  outName_ = name;
  outPath_ = folder_ + name;
  replace_ = PathExists(outPath_.c_str());
  if (replace_ && Tell(MessageId::Overwrite, outPath_) != kIdOk) {
    Declined(MessageId::OverwriteDeclined, outPath_);
    return false;
  }
  if ((out_ = outputs_.Add(outPath_, replace_))) {
    ShowLeftover(*out_);
    sink_ = std::make_unique<BinSink>(fileno(out_->file()));
    return true;
  }
  Tell(MessageId::CannotCreate, outPath_);
  return false;
}

bool ExportCueBin::CloseBin() {
  // Closed now (a full disk shows here); it takes its name with the sheet.
  if (sink_->Finish() && out_->Close(replace_)) return true;
  ShowWriteFailed(outPath_);
  return false;
}

bool ExportCueBin::TrackToBin(int i) {
  const TrackRecord& t = image_->tracks[i];
  const bool single = Options.singleBin;
  if (t.type != kTrackData && t.type != kTrackRaw && t.type != kTrackAudio) {
    Tell(MessageId::UnknownTrack, image_->path, i + 1);
    return false;
  }
  if (!single && !OpenBin(CueBinFileName(base_, image_->trackCount, i + 1))) return false;
  Progress().ShowFile(outPath_);
  Progress().ShowTrack(i + 1, image_->trackCount);
  TrackSectors sectors = WriteTrack(*this, *disc_, i, sink_.get());
  if (!TellTrackSectors(*this, image_, t, sectors, outPath_)) return false;
  return single || CloseBin();
}

// The sheet and the BIN files the run writes under a name.
std::vector<std::string> ExportCueBin::OutputPaths(const std::string& base) const {
  std::vector<std::string> outputs{folder_ + base + ".cue"};
  if (Options.singleBin)
    outputs.push_back(folder_ + base + ".bin");
  else
    for (int i = 0; i < image_->trackCount; i++)
      outputs.push_back(folder_ + CueBinFileName(base, image_->trackCount, i + 1));
  return outputs;
}

// Every file the run writes, checked against the image and its WAV files
// (or the disc image and the files it names) before any question is asked.
bool ExportCueBin::OutputsAreNoInputs() {
  std::vector<std::string> inputs{image_->path};
  for (int i = 0; i < image_->trackCount; i++)
    if (image_->tracks[i].type == kTrackAudio || layout_) inputs.push_back(image_->tracks[i].sourcePath);
  for (const std::string& output : OutputPaths(base_))
    if (!NotAnInput(output, inputs)) return false;
  return true;
}

namespace {

// A sheet's text; "" when it is no regular file or larger than any sheet
// this program writes (99 tracks take a few kilobytes).
std::string SheetText(const std::string& path) {
  constexpr int64_t kLargestSheet = 64 << 10;
  int64_t size = FileSize(path.c_str());
  if (size <= 0 || size > kLargestSheet) return "";
  std::string text(size_t(size), '\0');
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "";
  size_t got = fread(text.data(), 1, text.size(), f);
  fclose(f);
  return got == text.size() ? text : "";
}

}  // namespace

void ExportCueBin::KeepOthersSheet() {
  const std::string cuePath = folder_ + base_ + ".cue";
  if (!PathExists(cuePath.c_str())) return;
  // The sheet -c writes is known before any sector is made.
  const std::string ours = CueSheetOf(*disc_, base_, Options.singleBin).text;
  if (!ours.empty() && SheetText(cuePath) == ours) return;  // an earlier run's: the questions decide
  // The first name whose files are all free, or whose sheet is the one an
  // earlier run wrote under it (its BINs named after it).
  std::string base;
  for (int n = 2;; n++) {
    base = base_ + "_" + std::to_string(n);
    std::string sheet = ours;
    for (size_t at = 0; (at = sheet.find("FILE \"" + base_, at)) != std::string::npos; at += base.size())
      sheet.replace(at + 6, base_.size(), base);
    if (!ours.empty() && SheetText(folder_ + base + ".cue") == sheet) break;
    bool free = true;
    for (const std::string& output : OutputPaths(base)) free = free && !PathExists(output.c_str());
    if (free) break;
  }
  Tell(MessageId::SheetNotOurs, cuePath, base + ".cue");
  base_ = base;
}

// The sheet last: it names only files that are complete.
bool ExportCueBin::WriteSheet() {
  const std::string cuePath = folder_ + base_ + ".cue";
  bool replaceCue = PathExists(cuePath.c_str());
  if (replaceCue && Tell(MessageId::Overwrite, cuePath) != kIdOk) {
    Declined(MessageId::OverwriteDeclined, cuePath);
    return false;
  }
  OutputFile* cue = outputs_.Add(cuePath, replaceCue);
  if (!cue) {
    Tell(MessageId::CannotCreate, cuePath);
    return false;
  }
  ShowLeftover(*cue);
  const std::string sheet = CueSheetOf(*disc_, base_, Options.singleBin).text;
  if (fwrite(sheet.data(), 1, sheet.size(), cue->file()) != sheet.size()) {
    ShowWriteFailed(cuePath);
    return false;
  }
  // Every file is complete: all take their names, the sheet last.
  if (const OutputFile* failed = outputs_.Commit()) {
    ShowCommitFailed(*failed);
    return false;
  }
  for (const std::string& p : outputs_.FinalPaths()) Wrote(p);
  return true;
}

bool ExportCueBin::OutputsComplete(const std::string& imagePath) {
  const std::string cuePath = folder_ + base_ + ".cue";
  if (base_ != BaseName(imagePath.c_str()) || !PathExists(cuePath.c_str())) return false;
  std::unique_ptr<MountedDisc> view = OpenWrittenView(*this, imagePath);
  if (!view || SheetText(cuePath) != view->sheet()) return false;
  int64_t bytes = 0;
  for (const MountedFile& f : view->files())
    if (f.kind == MountedFile::Kind::Bin) bytes += f.size;
  Progress().Begin(bytes, false);
  return AllEqual(CheckWrittenBins(*this, view.get(), folder_));
}

// A failure leaves the user's files untouched: the temporary files go with
// outputs_, the image with disc_.
FileOutcome ExportCueBin::Run(const std::string& imagePath) {
  disc_ = OpenDisc(*this, imagePath, VziSource::Access::InOrder);
  if (!disc_) return FileOutcome::Failed;
  image_ = &disc_->Table();
  layout_ = DiscFormatOf(imagePath) != nullptr;
  folder_ = Options.TrackOutputFolder(imagePath) + "/";
  base_ = BaseName(imagePath.c_str());
  const std::string unquotable = UnquotableCharacter(base_);
  if (!unquotable.empty()) {
    Tell(MessageId::UnquotableName, imagePath, unquotable);
    return FileOutcome::Failed;
  }
  if (!layout_) KeepOthersSheet();  // a disc image's own sheet is an input: refused below
  if (!OutputsAreNoInputs()) return FileOutcome::Failed;
  // A set that holds what this disc gives is done already: a run over a
  // collection run again does only what is left.
  if (!Options.force && OutputsComplete(imagePath)) {
    Tell(MessageId::OutputComplete, folder_ + base_ + ".cue");
    return FileOutcome::Skipped;
  }
  const int64_t total = CueBinSectors(image_);
  // Every byte the run will write, checked before the first one.
  if (!SpaceFor(folder_, total * kSector + 4096, folder_ + base_ + ".cue")) return FileOutcome::Failed;
  Progress().Begin(total * kSector);
  const bool single = Options.singleBin;
  if (single && !OpenBin(CueBinFileName(base_, 1, 1))) return FileOutcome::Failed;
  for (int i = 0; i < image_->trackCount; i++)
    if (!TrackToBin(i)) return FileOutcome::Failed;
  if (single && !CloseBin()) return FileOutcome::Failed;
  const std::vector<std::string> sources = SourceFilesOf(imagePath, *image_);
  if (!WriteSheet()) return FileOutcome::Failed;
  if (Options.removeSource && !RemoveSource(imagePath, sources)) return FileOutcome::Failed;
  return FileOutcome::Done;
}

// The files written are read back and compared with the source read
// afresh; only when every one is equal does the source go. False when they
// differ (the outputs are then not what the disc holds).
bool ExportCueBin::RemoveSource(const std::string& imagePath, const std::vector<std::string>& sources) {
  std::unique_ptr<MountedDisc> view = OpenWrittenView(*this, imagePath);
  std::vector<FileCheck> checks;
  if (view) {
    FileCheck sheet{folder_ + base_ + ".cue", SheetText(folder_ + base_ + ".cue") == view->sheet(), ""};
    if (!sheet.equal) sheet.why = CatalogueText(MessageId::WrittenSheetDiffers, IsJapanese != 0, sheet.path);
    checks.push_back(sheet);
    int64_t bytes = 0;
    for (const MountedFile& f : view->files())
      if (f.kind == MountedFile::Kind::Bin) bytes += f.size;
    Progress().Begin(bytes, false);
    if (sheet.equal)
      for (const FileCheck& c : CheckWrittenBins(*this, view.get(), folder_)) checks.push_back(c);
  }
  if (RemoveSourceWhenEqual(*this, imagePath, sources, checks)) return true;
  return AllEqual(checks);
}
