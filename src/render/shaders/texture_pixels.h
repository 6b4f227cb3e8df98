// An image's pixels made ready for a texture the way the fixed renderer's
// loader makes them, so that both renderers sample the same texels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct TexturePixels {
  int32_t width;
  int32_t height;
  std::vector<unsigned char> rgba;  // rows from the bottom, four channels
};

// Pixels of 1 to 4 channels (grey, grey and alpha, RGB, RGBA), rows from the
// top: their colours scaled into 16 .. 235 (alpha left alone), stretched to
// the powers of two at least as large, turned upside down and widened to RGBA
// (grey as all three colours, alpha 255 where there is none).
TexturePixels vorami_prepareTexturePixels(const unsigned char* pixels, int32_t width, int32_t height, int32_t channels);
