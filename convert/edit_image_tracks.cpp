// Track editing of an existing image: the user changes its audio tracks in
// the track list editor, then the header and directory are written again,
// in place for a multi-track image, or into a new multi-track image that
// replaces a single-track one (its data, and the chunk table of a compressed
// track, moved behind the new directory). The image is replaced atomically:
// until the rename, the original stays as it was.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "byte_io.h"
#include "disc_image.h"
#include "progress_window.h"
#include "track_list_editor.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

struct TempFile {
  std::string path;
  FILE* file = nullptr;
  void Discard() {
    if (file) CloseBuffered(file);
    file = nullptr;
    remove(path.c_str());
  }
};

}  // namespace

// Copies the rest of the image file into the temporary file.
TForm2::CopyResult TForm2::CopyIntoTemporary(DiscImage* image, FILE* temp, int64_t size, const std::string& imagePath) {
  const TrackRecord* t = image->streams[0].track;
  int64_t perBlock = t->length > 0 ? size / t->length : 0;
  if (Options & CF_VERBOSE) {
    ShowFileName(imagePath);
    ShowTrackCounter(t->number + 1, image->trackCount);
  }
  std::vector<uint8_t> piece(32768);
  size_t got;
  while ((got = fread(piece.data(), 1, piece.size(), image->file)) > 0) {
    if (fwrite(piece.data(), 1, got, temp) != got) return CopyResult::WriteFailed;
    if (Options & CF_VERBOSE) {
      AdvanceProgress(int64_t(got));
      ShowBlockCounter(perBlock > 0 ? ProgressPosition() / perBlock : 0, t->length);
    }
    if (PumpAndPoll()) return CopyResult::Stopped;
  }
  return CopyResult::Done;
}

void TForm2::EditImageTracks(const std::string& imagePath) {
  auto image = std::make_unique<DiscImage>();
  if (!OpenImage(imagePath.c_str(), image.get())) {
    ShowCannotOpenImage(imagePath);
    return;
  }
  TForm4* editor = Editor();
  editor->LoadTrackList(image.get());
  editor->EditMode = 1;
  editor->output_file_edit->setEnabled(false);
  editor->change_output->setEnabled(false);
  if (editor->ShowEditor() != 1) exit(1);
  image->path = imagePath.c_str();  // the output name cannot change here

  bool throughTemporary = image->streamCount > 0 && image->streams[0].dataOffset < vzi::kFirstDataOffset;
  TempFile temp{imagePath + ".new"};
  int64_t size = 0;
  if (throughTemporary) {
    temp.file = OpenBuffered(temp.path.c_str(), "wb");
    if (!temp.file) {
      ShowCannotCreateTemp(temp.path);
      exit(1);
    }
    ChunkTable table;
    int n = ReadChunkTable(image.get(), &table);
    image->streams[0].dataOffset = vzi::kFirstDataOffset;
    if (!WriteImageHeader(image.get(), temp.file)) {
      temp.Discard();
      EndWithWriteFailure(temp.path);
    }
    if (n > 0) {
      // The table now lies at 10102 and the chunks directly behind it.
      uint32_t delta = uint32_t(4 * n + vzi::kFirstDataOffset) - table.values[0];
      for (uint32_t v : table.values) WriteU32LE(v + delta, temp.file);
      size = int64_t(table.values[size_t(n) - 1]) - table.values[0];
    } else {
      const TrackRecord* t = image->streams[0].track;
      size = int64_t(t->length - 16) * t->blockSize;
    }
  } else {
    FILE* update = fopen(imagePath.c_str(), "rb+");
    CloseImage(image.get());
    if (!update) {
      ShowCannotOpen(imagePath);
      exit(1);
    }
    bool written = WriteImageHeader(image.get(), update);
    if (fclose(update) != 0 || !written) EndWithWriteFailure(imagePath);
  }
  int64_t maximum = size + AudioBytesToPlace(image.get());
  SetProgressMaximum(maximum);
  if ((Options & CF_VERBOSE) && maximum > 0) {
    SetProgressPosition(0);
    ShowProgressWindow();
  }
  Converting = true;
  if (throughTemporary) {
    CopyResult copied = CopyIntoTemporary(image.get(), temp.file, size, imagePath);
    CloseImage(image.get());
    if (copied != CopyResult::Done) {
      temp.Discard();  // the image is untouched
      if (copied == CopyResult::WriteFailed) EndWithWriteFailure(temp.path);
      Converting = false;
      return;
    }
    FILE* f = temp.file;
    temp.file = nullptr;
    if (CloseBuffered(f) != 0) {
      temp.Discard();
      EndWithWriteFailure(temp.path);
    }
    // rename replaces the image in one step; on failure the image is as it was.
    if (rename(temp.path.c_str(), imagePath.c_str()) != 0) {
      int error = errno;
      temp.Discard();
      ShowRenameFailed(error, temp.path, imagePath);
      exit(1);
    }
  }
  PlaceAudioFiles(image.get());
  Converting = false;
  if (TerminalFrontEnd()) HideProgressWindow();
}
