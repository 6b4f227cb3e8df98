// Texture levels as the fixed renderer's loader makes them, with its own helpers.
#include "render/shaders/texture_pixels.h"

// The loader's DXT header declares its functions without C linkage.
extern "C" {
#include <SOIL/image_DXT.h>
}
#include <SOIL/image_helper.h>

#include <cstdlib>
#include <cstring>

namespace {

// Turns an image into a chain of RGBA texture levels that carry the losses of DXT compression. The
// entry function flips and scales the picture, stretches it to powers of two (5 becomes 8, 8 stays
// 8), and passes it and each smaller picture to compressedLevel. That compresses with SOIL and
// decodes every texel again through decodeColour and, for DXT5, decodeAlpha. One level that fails
// to compress makes the whole result empty.
int32_t powerOfTwoAtLeast(int32_t size) {
  int32_t power = 1;
  while (power < size) power *= 2;
  return power;
}

// Red is the top five of the 16 bits. Its three highest bits are repeated below, so that 31
// becomes 255 and not 248; 16 becomes 132.
unsigned char red5(unsigned colour) {
  return static_cast<unsigned char>(((colour >> 8) & 0xf8) | ((colour >> 13) & 7));
}
// Six bits, so only two are repeated: 63 becomes 255, 32 becomes 130.
unsigned char green6(unsigned colour) {
  return static_cast<unsigned char>(((colour >> 3) & 0xfc) | ((colour >> 9) & 3));
}
unsigned char blue5(unsigned colour) {
  return static_cast<unsigned char>(((colour << 3) & 0xf8) | ((colour >> 2) & 7));
}

// One texel of a DXT colour block, as Mesa decodes it; `fourColours` for DXT5,
// whose blocks always have four.
void decodeColour(const unsigned char* block, int i, int j, bool fourColours, unsigned char* texel) {
  // The end colours are stored low byte first, whatever the machine's byte order.
  const unsigned c0 = block[0] | (block[1] << 8), c1 = block[2] | (block[3] << 8);
  const uint32_t bits =
      uint32_t(block[4]) | (uint32_t(block[5]) << 8) | (uint32_t(block[6]) << 16) | (uint32_t(block[7]) << 24);
  // Two bits per texel, row by row from the lowest: i = 1, j = 2 reads bits 18 and 19.
  const unsigned code = (bits >> (2 * (j * 4 + i))) & 3;
  const unsigned char a[3] = {red5(c0), green6(c0), blue5(c0)}, b[3] = {red5(c1), green6(c1), blue5(c1)};
  // In DXT1 the order of the two end colours picks the mode, so they must be compared as raw
  // 16-bit values.
  const bool four = fourColours || c0 > c1;
  for (int k = 0; k < 3; ++k) {
    switch (code) {
      case 0: texel[k] = a[k]; break;
      case 1: texel[k] = b[k]; break;
      // With ends 90 and 30, four colours give 70 here and 50 for code 3; three colours give the
      // middle, 60, and black.
      case 2: texel[k] = static_cast<unsigned char>(four ? (a[k] * 2 + b[k]) / 3 : (a[k] + b[k]) / 2); break;
      default: texel[k] = static_cast<unsigned char>(four ? (a[k] + b[k] * 2) / 3 : 0); break;
    }
  }
  texel[3] = 255;
}

unsigned char decodeAlpha(const unsigned char* block, int i, int j) {
  const unsigned a0 = block[0], a1 = block[1];
  const int bit = (j * 4 + i) * 3;
  // A code may straddle two bytes: texel 2 starts at bit 6 and takes its last bit from the next
  // byte. The last texel starts at bit 45 and ends within byte 7, so nothing past the block is
  // read.
  const unsigned low = block[2 + bit / 8], high = 3 + bit / 8 < 8 ? block[3 + bit / 8] : 0;
  const unsigned code = ((low >> (bit & 7)) | (high << (8 - (bit & 7)))) & 7;
  if (code == 0) return static_cast<unsigned char>(a0);
  if (code == 1) return static_cast<unsigned char>(a1);
  // Six steps between the ends: 200 and 60 give 180 for code 2. Otherwise there are four steps,
  // and codes 6 and 7 mean 0 and 255.
  if (a0 > a1) return static_cast<unsigned char>((a0 * (8 - code) + a1 * (code - 1)) / 7);
  if (code < 6) return static_cast<unsigned char>((a0 * (6 - code) + a1 * (code - 1)) / 5);
  return code == 6 ? 0 : 255;
}

// The level as the loader hands it over, compressed, and as it reads back.
bool compressedLevel(const unsigned char* pixels, int32_t width, int32_t height, int32_t channels,
                     TextureLevel& level) {
  const bool dxt5 = channels % 2 == 0;
  int size = 0;
  unsigned char* blocks = dxt5 ? convert_image_to_DXT5(pixels, width, height, channels, &size)
                               : convert_image_to_DXT1(pixels, width, height, channels, &size);
  if (!blocks) return false;
  level.width = width;
  level.height = height;
  level.rgba.resize(size_t(width) * height * 4);
  // Rounded up, as a side of 1 or 2 texels still fills a whole block.
  const int32_t blocksAcross = (width + 3) / 4, blockBytes = dxt5 ? 16 : 8;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const unsigned char* block = blocks + (size_t(y / 4) * blocksAcross + x / 4) * blockBytes;
      unsigned char* texel = &level.rgba[(size_t(y) * width + x) * 4];
      // A DXT5 block holds eight bytes of alpha before its colours. decodeColour sets alpha to
      // 255, so decodeAlpha has to come after it.
      decodeColour(dxt5 ? block + 8 : block, x % 4, y % 4, dxt5, texel);
      if (dxt5) texel[3] = decodeAlpha(block, x % 4, y % 4);
    }
  std::free(blocks);
  return true;
}

}  // namespace

std::vector<TextureLevel> vorami_textureLevels(const unsigned char* pixels, int32_t width, int32_t height,
                                               int32_t channels) {
  const size_t rowBytes = size_t(width) * channels;
  std::vector<unsigned char> image(rowBytes * height);
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(&image[size_t(height - 1 - y) * rowBytes], pixels + size_t(y) * rowBytes, rowBytes);
  scale_image_RGB_to_NTSC_safe(image.data(), width, height, channels);
  const int32_t fullWidth = powerOfTwoAtLeast(width), fullHeight = powerOfTwoAtLeast(height);
  if (fullWidth != width || fullHeight != height) {
    std::vector<unsigned char> stretched(size_t(fullWidth) * fullHeight * channels);
    up_scale_image(image.data(), width, height, channels, stretched.data(), fullWidth, fullHeight);
    image.swap(stretched);
  }
  std::vector<TextureLevel> levels(1);
  if (!compressedLevel(image.data(), fullWidth, fullHeight, channels, levels[0])) return {};
  // Sized for level 1, the largest to go in; the later levels reuse the buffer.
  int32_t levelWidth = (fullWidth + 1) / 2, levelHeight = (fullHeight + 1) / 2;
  std::vector<unsigned char> smaller(size_t(levelWidth) * levelHeight * channels);
  // Runs until the longer side is 1: 8 x 2 gives 4 x 1, 2 x 1 and 1 x 1.
  for (int32_t number = 1; (1 << number) <= fullWidth || (1 << number) <= fullHeight; ++number) {
    // Averages blocks of the full picture, not of the level before, so compression losses do not
    // add up from level to level.
    mipmap_image(image.data(), fullWidth, fullHeight, channels, smaller.data(), 1 << number, 1 << number);
    levels.emplace_back();
    if (!compressedLevel(smaller.data(), levelWidth, levelHeight, channels, levels.back())) return {};
    // Rounding up keeps a side that has reached 1 at 1.
    levelWidth = (levelWidth + 1) / 2;
    levelHeight = (levelHeight + 1) / 2;
  }
  return levels;
}
