// An image's pixels made into texture levels the way the fixed renderer's
// loader (SOIL) makes them, so that both renderers sample the same texels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct TextureLevel {
  int32_t width;
  int32_t height;
  std::vector<unsigned char> rgba;  // rows from the bottom, four channels
};

// Pixels of 1 to 4 channels (grey, grey and alpha, RGB, RGBA), rows from the
// top, through the loader's steps: turned upside down, colours scaled into
// 16 .. 235, stretched to powers of two, each level made from the whole
// picture and compressed as DXT1 (1 or 3 channels) or DXT5 (2 or 4), then
// read back as OpenGL reads such levels. Empty when the loader fails.
std::vector<TextureLevel> vorami_textureLevels(const unsigned char* pixels, int32_t width, int32_t height,
                                               int32_t channels);
