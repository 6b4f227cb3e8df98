// PNG and JPEG files decoded by libpng and libjpeg, to 8-bit pixels.
#pragma once
// These libraries read every variant of the two formats; the image loader's
// own decoder refuses many common ones (palette PNGs under 8 bits,
// interlaced PNGs, progressive and CMYK JPEGs).
#include <vector>

// A picture top row first, 8 bits a channel: 1 grey, 2 grey and alpha, 3 RGB
// or 4 RGBA channels.
struct DecodedImage {
  std::vector<unsigned char> pixels;
  int width = 0;
  int height = 0;
  int channels = 0;
};

enum class DecodeResult {
  Decoded,     // the picture is in the image
  NotDecoded,  // not PNG or JPEG, or a JPEG libjpeg cannot read: the caller
               // leaves the file to the image loader, which reports such
               // files its own way
  Damaged,     // a PNG with a fault (damaged data), or either kind with a
               // picture far larger than its data could hold: the image
               // loader's own decoder would only fare worse, up to aborting
               // the process or decoding gigabytes of nothing
};

DecodeResult vorami_decodePngOrJpeg(const char* path, DecodedImage& image);
