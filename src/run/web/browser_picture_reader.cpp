// Reads the canvas's pictures back in the browser: WebGL reads at once, as it maps no pixel buffer.
#include <GLES3/gl3.h>
#include <emscripten/html5.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "run/capture/picture_reader.h"

// WebGL has no buffer to map: each picture is read as its swap comes, while
// the drawing buffer still holds it, and kept until a later one is taken.
namespace {

struct KeptPicture {
  const PictureReader* reader;
  int64_t number;
  std::shared_ptr<const CapturedPicture> picture;
};

// The pictures read and not yet taken, oldest first; a capture takes each
// one once the next has been read, so they are few.
std::vector<KeptPicture> kept_pictures;

void forget(const PictureReader* reader, int64_t upTo) {
  kept_pictures.erase(
      std::remove_if(kept_pictures.begin(), kept_pictures.end(),
                     [&](const KeptPicture& kept) { return kept.reader == reader && kept.number < upTo; }),
      kept_pictures.end());
}

}  // namespace

PictureReader::PictureReader() = default;
PictureReader::~PictureReader() { forget(this, INT64_MAX); }

bool PictureReader::readBackBuffer(int width, int height) {
  ++started_;
  if (emscripten_webgl_get_current_context() == 0) return false;
  auto picture = std::make_shared<CapturedPicture>();
  picture->width = width;
  picture->height = height;
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // GL's rows run bottom first; a picture's are blue, green, red, unused.
  picture->bgrx.resize(rgba.size());
  const size_t rowBytes = size_t(width) * 4;
  for (int y = 0; y < height; ++y) {
    const uint8_t* from = &rgba[size_t(height - 1 - y) * rowBytes];
    uint8_t* to = &picture->bgrx[size_t(y) * rowBytes];
    for (size_t x = 0; x < rowBytes; x += 4) {
      to[x] = from[x + 2];
      to[x + 1] = from[x + 1];
      to[x + 2] = from[x];
      to[x + 3] = 0;
    }
  }
  kept_pictures.push_back({this, started_, std::move(picture)});
  return true;
}

// The picture `number`, or the last one read before it when its read failed.
std::shared_ptr<const CapturedPicture> PictureReader::take(int64_t number) {
  for (const KeptPicture& kept : kept_pictures)
    if (kept.reader == this && kept.number <= number) {
      latest_ = kept.picture;
      completed_ = kept.number;
    }
  forget(this, completed_ + 1);
  return latest_;
}
