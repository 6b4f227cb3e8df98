// What SOIL does to pixels, written again for a web engine built without it: TGA decoding, scaling, DXT.
#pragma once
#include <cstdint>
#include <vector>

namespace soil_pixels {

// A TGA file's pixels, top row first, red first, with the file's own
// channels (1, 3 or 4): true colour and grey, plain or run-length coded.
bool decodeTga(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels, int& width, int& height, int& channels);
// SOIL's conversion to `to` channels.
std::vector<uint8_t> withChannels(const std::vector<uint8_t>& pixels, int from, int to);
// The image helpers and DXT coders, as SOIL's (same arguments and results).
int upScale(const unsigned char* orig, int width, int height, int channels, unsigned char* resampled,
            int resampledWidth, int resampledHeight);
int mipmap(const unsigned char* orig, int width, int height, int channels, unsigned char* resampled, int blockX,
           int blockY);
int ntscSafe(unsigned char* orig, int width, int height, int channels);
unsigned char* toDxt(const unsigned char* uncompressed, int width, int height, int channels, bool withAlpha,
                     int* outSize);

}  // namespace soil_pixels
