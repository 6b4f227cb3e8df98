// SOIL's calls for a web engine built without it: TGA decoded as SOIL does, other formats refused, its texture helpers.
#include <SOIL/SOIL.h>
#include <SOIL/image_helper.h>

extern "C" {
#include <SOIL/image_DXT.h>
}

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shells/web/soil_pixels.h"

namespace {

// Set by SOIL_load_image on success and on failure. It points only to string literals, so the
// pointer handed out by SOIL_last_result stays valid.
const char* last_result = "SOIL not yet loaded";

unsigned char* failWith(const char* reason) {
  last_result = reason;
  return nullptr;
}

}  // namespace

// Reads the whole file, decodes it, converts the channels if asked and returns a copy that the
// caller releases with SOIL_free_image_data. A failure returns null and leaves its reason for
// SOIL_last_result.
extern "C" unsigned char* SOIL_load_image(const char* filename, int* width, int* height, int* channels,
                                          int force_channels) {
  std::FILE* stream = std::fopen(filename, "rb");
  if (!stream) return failWith("can't fopen");
  std::vector<uint8_t> file;
  uint8_t block[65536];
  // Gathers the file in pieces of up to 64 KiB until fread returns nothing; an empty file is then
  // refused by decodeTga.
  for (size_t got; (got = std::fread(block, 1, sizeof block, stream)) > 0;) file.insert(file.end(), block, block + got);
  std::fclose(stream);
  std::vector<uint8_t> pixels;
  int fileChannels = 0;
  if (!soil_pixels::decodeTga(file, pixels, *width, *height, fileChannels))
    return failWith("Image not of any known type, or corrupt (this web engine reads TGA, PNG and JPEG images)");
  *channels = fileChannels;
  // `*channels` keeps the file's own count even when the pixels are converted: a grey file loaded
  // with 4 forced reports 1 but returns four bytes a pixel. A value outside 1 to 4 leaves the
  // pixels as decoded.
  if (force_channels >= 1 && force_channels <= 4 && force_channels != fileChannels)
    pixels = soil_pixels::withChannels(pixels, fileChannels, force_channels);
  // The vector frees its memory on return, so the pixels move to a malloc block, which matches the
  // std::free in SOIL_free_image_data.
  auto* copy = static_cast<unsigned char*>(std::malloc(pixels.size()));
  if (!copy) return failWith("outofmem");
  std::memcpy(copy, pixels.data(), pixels.size());
  last_result = "Image loaded";
  return copy;
}

extern "C" void SOIL_free_image_data(unsigned char* data) { std::free(data); }

extern "C" const char* SOIL_last_result(void) { return last_result; }

extern "C" int up_scale_image(const unsigned char* const orig, int width, int height, int channels,
                              unsigned char* resampled, int resampled_width, int resampled_height) {
  return soil_pixels::upScale(orig, width, height, channels, resampled, resampled_width, resampled_height);
}

extern "C" int mipmap_image(const unsigned char* const orig, int width, int height, int channels,
                            unsigned char* resampled, int block_size_x, int block_size_y) {
  return soil_pixels::mipmap(orig, width, height, channels, resampled, block_size_x, block_size_y);
}

extern "C" int scale_image_RGB_to_NTSC_safe(unsigned char* orig, int width, int height, int channels) {
  return soil_pixels::ntscSafe(orig, width, height, channels);
}

// The header was included inside extern "C", and this definition takes its C linkage from that
// earlier declaration. The result comes from malloc and is the caller's to free.
unsigned char* convert_image_to_DXT1(const unsigned char* const uncompressed, int width, int height, int channels,
                                     int* out_size) {
  return soil_pixels::toDxt(uncompressed, width, height, channels, false, out_size);
}

unsigned char* convert_image_to_DXT5(const unsigned char* const uncompressed, int width, int height, int channels,
                                     int* out_size) {
  return soil_pixels::toDxt(uncompressed, width, height, channels, true, out_size);
}
