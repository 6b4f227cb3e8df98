// The image loader's calls for a web engine built without SOIL: TGA decoded here as SOIL decodes it, other formats
// refused.
#include <SOIL/SOIL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

const char* last_result = "SOIL not yet loaded";

unsigned char* failWith(const char* reason) {
  last_result = reason;
  return nullptr;
}

// The pixels of a TGA file, top row first, as SOIL's decoder gives them:
// true colour (24 or 32 bits, red first), grey (8 bits), plain or run-length
// coded; `channels` is the file's own count.
bool decodeTga(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels, int& width, int& height, int& channels) {
  if (file.size() < 18) return false;
  const int idLength = file[0], colourMapType = file[1], imageType = file[2];
  width = file[12] | file[13] << 8;
  height = file[14] | file[15] << 8;
  const int bits = file[16];
  const bool topFirst = (file[17] & 0x20) != 0;
  const bool runs = imageType >= 8;
  const int kind = imageType & 7;
  if (colourMapType != 0 || (kind != 2 && kind != 3) || width <= 0 || height <= 0) return false;
  if (kind == 2 && bits != 24 && bits != 32) return false;
  if (kind == 3 && bits != 8) return false;
  channels = bits / 8;
  const size_t count = size_t(width) * size_t(height);
  pixels.assign(count * size_t(channels), 0);
  size_t at = 18 + size_t(idLength);
  size_t pixel = 0;
  while (pixel < count) {
    size_t repeat = 1, literal = 1;
    if (runs) {
      if (at >= file.size()) return false;
      const uint8_t head = file[at++];
      (head & 0x80 ? repeat : literal) = size_t(head & 0x7F) + 1;
    }
    for (size_t i = 0; i < literal && pixel < count; ++i) {
      if (at + size_t(channels) > file.size()) return false;
      const uint8_t* from = &file[at];
      at += size_t(channels);
      for (size_t j = 0; j < repeat && pixel < count; ++j, ++pixel) {
        uint8_t* to = &pixels[pixel * size_t(channels)];
        std::memcpy(to, from, size_t(channels));
        if (channels >= 3) std::swap(to[0], to[2]);
      }
    }
  }
  if (!topFirst) {
    const size_t row = size_t(width) * size_t(channels);
    for (int y = 0; y < height / 2; ++y)
      std::swap_ranges(pixels.begin() + long(size_t(y) * row), pixels.begin() + long(size_t(y + 1) * row),
                       pixels.begin() + long(size_t(height - 1 - y) * row));
  }
  return true;
}

// SOIL's conversion to the channels asked for: grey spread to red, green
// and blue, a missing alpha opaque, an alpha dropped.
std::vector<uint8_t> withChannels(const std::vector<uint8_t>& pixels, int from, int to) {
  const size_t count = pixels.size() / size_t(from);
  std::vector<uint8_t> converted(count * size_t(to));
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* in = &pixels[i * size_t(from)];
    uint8_t* out = &converted[i * size_t(to)];
    const uint8_t grey = in[0];
    const uint8_t alpha = from == 2 || from == 4 ? in[from - 1] : 255;
    if (to == 1 || to == 2) {
      out[0] = from >= 3 ? uint8_t((in[0] * 77 + in[1] * 150 + in[2] * 29) >> 8) : grey;
    } else {
      out[0] = from >= 3 ? in[0] : grey;
      out[1] = from >= 3 ? in[1] : grey;
      out[2] = from >= 3 ? in[2] : grey;
    }
    if (to == 2 || to == 4) out[to - 1] = alpha;
  }
  return converted;
}

}  // namespace

extern "C" unsigned char* SOIL_load_image(const char* filename, int* width, int* height, int* channels,
                                          int force_channels) {
  std::FILE* stream = std::fopen(filename, "rb");
  if (!stream) return failWith("can't fopen");
  std::vector<uint8_t> file;
  uint8_t block[65536];
  for (size_t got; (got = std::fread(block, 1, sizeof block, stream)) > 0;) file.insert(file.end(), block, block + got);
  std::fclose(stream);
  std::vector<uint8_t> pixels;
  int fileChannels = 0;
  if (!decodeTga(file, pixels, *width, *height, fileChannels))
    return failWith("Image not of any known type, or corrupt (this web engine reads TGA, PNG and JPEG images)");
  *channels = fileChannels;
  if (force_channels >= 1 && force_channels <= 4 && force_channels != fileChannels)
    pixels = withChannels(pixels, fileChannels, force_channels);
  auto* copy = static_cast<unsigned char*>(std::malloc(pixels.size()));
  if (!copy) return failWith("outofmem");
  std::memcpy(copy, pixels.data(), pixels.size());
  last_result = "Image loaded";
  return copy;
}

extern "C" void SOIL_free_image_data(unsigned char* data) { std::free(data); }

extern "C" const char* SOIL_last_result(void) { return last_result; }

extern "C" unsigned int SOIL_create_OGL_texture(const unsigned char* const, int, int, int, unsigned int, unsigned int) {
  last_result = "this web engine makes no textures through SOIL";
  return 0;
}
