// Texture pixels as the fixed renderer's loader prepares them.
#include "render/shaders/texture_pixels.h"

#include <cstddef>

namespace {

int32_t powerOfTwoAtLeast(int32_t size) {
  int32_t power = 1;
  while (power < size) power *= 2;
  return power;
}

// The loader's bilinear stretch: corner pixels onto corner pixels.
std::vector<unsigned char> stretched(const std::vector<unsigned char>& source, int32_t width, int32_t height,
                                     int32_t channels, int32_t newWidth, int32_t newHeight) {
  std::vector<unsigned char> result(size_t(newWidth) * newHeight * channels);
  const float dx = (float(width) - 1.0f) / (float(newWidth) - 1.0f);
  const float dy = (float(height) - 1.0f) / (float(newHeight) - 1.0f);
  for (int32_t y = 0; y < newHeight; ++y) {
    float sampleY = float(y) * dy;
    int32_t baseY = int32_t(sampleY);
    if (baseY > height - 2) baseY = height - 2;
    if (baseY < 0) baseY = 0;
    sampleY -= float(baseY);
    const int32_t nextRow = height > 1 ? width * channels : 0;
    for (int32_t x = 0; x < newWidth; ++x) {
      float sampleX = float(x) * dx;
      int32_t baseX = int32_t(sampleX);
      if (baseX > width - 2) baseX = width - 2;
      if (baseX < 0) baseX = 0;
      sampleX -= float(baseX);
      const int32_t nextColumn = width > 1 ? channels : 0;
      size_t at = (size_t(baseY) * width + baseX) * channels;
      for (int32_t c = 0; c < channels; ++c, ++at) {
        float value = 0.5f;
        value += float(source[at]) * (1.0f - sampleX) * (1.0f - sampleY);
        value += float(source[at + nextColumn]) * sampleX * (1.0f - sampleY);
        value += float(source[at + nextRow]) * (1.0f - sampleX) * sampleY;
        value += float(source[at + nextRow + nextColumn]) * sampleX * sampleY;
        result[(size_t(y) * newWidth + x) * channels + c] = static_cast<unsigned char>(value);
      }
    }
  }
  return result;
}

}  // namespace

TexturePixels vorami_prepareTexturePixels(const unsigned char* pixels, int32_t width, int32_t height,
                                          int32_t channels) {
  std::vector<unsigned char> image(pixels, pixels + size_t(width) * height * channels);
  // Colours into the range a television shows safely.
  const float low = 16.0f - 0.499f, high = 235.0f + 0.499f;
  unsigned char scaled[256];
  for (int i = 0; i < 256; ++i) scaled[i] = static_cast<unsigned char>((high - low) * float(i) / 255.0f + low);
  const int32_t colours = channels % 2 == 1 ? channels : channels - 1;
  for (size_t at = 0; at < image.size(); at += size_t(channels))
    for (int32_t c = 0; c < colours; ++c) image[at + c] = scaled[image[at + c]];

  TexturePixels result{powerOfTwoAtLeast(width), powerOfTwoAtLeast(height), {}};
  if (result.width != width || result.height != height)
    image = stretched(image, width, height, channels, result.width, result.height);
  result.rgba.resize(size_t(result.width) * result.height * 4);
  for (int32_t y = 0; y < result.height; ++y) {
    const unsigned char* row = &image[size_t(result.height - 1 - y) * result.width * channels];
    unsigned char* out = &result.rgba[size_t(y) * result.width * 4];
    for (int32_t x = 0; x < result.width; ++x, row += channels, out += 4) {
      const bool grey = channels <= 2;
      out[0] = row[0];
      out[1] = grey ? row[0] : row[1];
      out[2] = grey ? row[0] : row[2];
      out[3] = channels == 2 ? row[1] : channels == 4 ? row[3] : 255;
    }
  }
  return result;
}
