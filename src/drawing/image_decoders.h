#pragma once
// PNG and JPEG files decoded by libpng and libjpeg, which read every variant
// of these formats; the image loader's own decoder refuses many common ones
// (palette PNGs under 8 bits, interlaced PNGs, progressive and CMYK JPEGs).
#include <vector>

// A picture top row first, 8 bits a channel: 1 grey, 2 grey and alpha, 3 RGB
// or 4 RGBA channels.
struct DecodedImage {
  std::vector<unsigned char> pixels;
  int width = 0;
  int height = 0;
  int channels = 0;
};

// True with the picture for a PNG or JPEG file the library decodes without
// a fault. False for any other file and for one with a fault of any kind
// (damaged data, a picture far larger than its compressed data could
// hold); the caller then leaves the file to the image loader, which
// reports such files its own way.
bool vorami_decodePngOrJpeg(const char* path, DecodedImage& image);
