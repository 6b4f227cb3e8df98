// Image files decoded to 8-bit pixels: PNG and JPEG by libpng and libjpeg,
// the other formats by the image loader's own decoder.
#pragma once
// libpng and libjpeg read every variant of the two formats; the image
// loader's own decoder refuses many common ones (palette PNGs under 8 bits,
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

// Any other file by the image loader's decoder (SOIL's); false, with SOIL's
// reason for it in SOIL_last_result, when it cannot.
bool vorami_decodeOtherFormat(const char* path, DecodedImage& image);

// The image loader brings every side to a power of two for the mipmaps by a
// bilinear scaling that refuses a new side of 1 and then leaves the scaled
// picture unwritten: a picture one pixel wide or tall whose length is no
// power of two became a texture of whatever memory held. Such a picture is
// stretched here along its length as the loader stretches any other side
// (first and last pixels kept, the others in linear steps between), so the
// loader has nothing left to scale.
void vorami_stretchLineToPowerOfTwo(DecodedImage& image);
