// The table of capture outputs: the ending that names each kind, and the writers that make it.
#include "run/capture/output_kinds.h"

#include <strings.h>

#include <cstring>

#include "run/capture/gif_file.h"
#include "run/capture/png_frames.h"
#include "run/capture/video_pipe.h"
#include "run/capture/wav_file.h"

namespace {

struct OutputKind {
  const char* ending;  // null for the folder, which any other name makes
  CaptureKind kind;
  // A row that lists fewer writers leaves the rest null, which ends the loop that opens them. A
  // kind with three writers would need a longer array.
  CaptureWriterFactory writers[2];  // in order; null past the last
};

// The PNG writer comes first in the folder's row because opening it creates the folder.
const OutputKind kOutputKinds[] = {
    {nullptr, CaptureKind::Frames, {vorami_openPngFrames, vorami_openWavFile}},
    {".mp4", CaptureKind::Mp4, {vorami_openVideoPipe}},
    {".mkv", CaptureKind::Mkv, {vorami_openVideoPipe}},
    {".webm", CaptureKind::Webm, {vorami_openVideoPipe}},
    {".mov", CaptureKind::Mov, {vorami_openVideoPipe}},
    {".avi", CaptureKind::Avi, {vorami_openVideoPipe}},
    {".gif", CaptureKind::Gif, {vorami_openGifFile}},
};

}  // namespace

CaptureKind vorami_captureKindOf(const std::string& out) {
  // Only the part after the last slash counts, so "shots.mp4/" leaves an empty name and means a
  // folder.
  size_t slash = out.rfind('/');
  std::string name = slash == std::string::npos ? out : out.substr(slash + 1);
  for (const OutputKind& row : kOutputKinds) {
    if (!row.ending) continue;
    size_t length = std::strlen(row.ending);
    // The name must be longer than the ending, so a file called just ".mp4" is no video. For
    // "Demo.MP4" the comparison starts at character 4 and ignores case.
    if (name.size() > length && strcasecmp(name.c_str() + name.size() - length, row.ending) == 0) return row.kind;
  }
  return CaptureKind::Frames;
}

std::string vorami_captureFileEndings() {
  std::string endings;
  for (const OutputKind& row : kOutputKinds)
    if (row.ending) endings += (endings.empty() ? "" : " ") + std::string(row.ending);
  return endings;
}

bool vorami_openCaptureWriters(const CaptureOutput& output, std::vector<std::unique_ptr<CaptureWriter>>& writers,
                               std::string& mistake) {
  for (const OutputKind& row : kOutputKinds) {
    if (row.kind != output.kind) continue;
    for (CaptureWriterFactory open : row.writers) {
      // Null marks the end of the row's writers.
      if (!open) break;
      std::unique_ptr<CaptureWriter> writer = open(output, mistake);
      if (!writer) {
        // Drops the writers already opened, so a failure leaves the caller an empty list. The
        // opener that failed has set the mistake.
        writers.clear();
        return false;
      }
      writers.push_back(std::move(writer));
    }
    return true;
  }
  // Reached only for a kind that has no row in the table.
  mistake = "no writer makes this kind of capture";
  return false;
}
