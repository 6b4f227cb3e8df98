// What SOIL does to pixels, written again for a web engine built without it: TGA decoding, scaling, DXT.
#include "shells/web/soil_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace soil_pixels {

// The pixels of a TGA file, top row first, as SOIL's decoder gives them:
// true colour (24 or 32 bits, red first), grey (8 bits), plain or run-length
// coded; `channels` is the file's own count.
bool decodeTga(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels, int& width, int& height, int& channels) {
  // The TGA header takes 18 bytes, so reading it below needs no further size check.
  if (file.size() < 18) return false;
  const int idLength = file[0], colourMapType = file[1], imageType = file[2];
  // Sizes are stored low byte first: bytes 0x40 and 0x01 give 0x40 | 0x01 << 8 = 320. Both outputs
  // are written before the checks, so they can change even when the result is false.
  width = file[12] | file[13] << 8;
  height = file[14] | file[15] << 8;
  const int bits = file[16];
  const bool topFirst = (file[17] & 0x20) != 0;
  const bool runs = imageType >= 8;
  // Adding 8 to a type marks its run-length form: type 10 gives runs with kind 2 (true colour),
  // type 11 runs with kind 3 (grey).
  const int kind = imageType & 7;
  if (colourMapType != 0 || (kind != 2 && kind != 3) || width <= 0 || height <= 0) return false;
  if (kind == 2 && bits != 24 && bits != 32) return false;
  if (kind == 3 && bits != 8) return false;
  channels = bits / 8;
  const size_t count = size_t(width) * size_t(height);
  pixels.assign(count * size_t(channels), 0);
  // The optional id text follows the header. Files with a colour map were refused above, so the
  // pixels start right after it.
  size_t at = 18 + size_t(idLength);
  size_t pixel = 0;
  while (pixel < count) {
    // A plain file goes through the same loop as packets of one pixel, one literal repeated once.
    size_t repeat = 1, literal = 1;
    if (runs) {
      if (at >= file.size()) return false;
      // The top bit tells a run from literals and the low seven bits hold the count less one: 0x83
      // repeats one pixel four times, 0x03 is followed by four separate pixels.
      const uint8_t head = file[at++];
      (head & 0x80 ? repeat : literal) = size_t(head & 0x7F) + 1;
    }
    // Both loops also stop at `count`, so a packet that claims more pixels than the image has left
    // cannot write past `pixels`.
    for (size_t i = 0; i < literal && pixel < count; ++i) {
      if (at + size_t(channels) > file.size()) return false;
      const uint8_t* from = &file[at];
      at += size_t(channels);
      for (size_t j = 0; j < repeat && pixel < count; ++j, ++pixel) {
        uint8_t* to = &pixels[pixel * size_t(channels)];
        std::memcpy(to, from, size_t(channels));
        // The file stores blue first; the swap puts red first and leaves green and alpha in place.
        if (channels >= 3) std::swap(to[0], to[2]);
      }
    }
  }
  // Rows stored bottom first are mirrored in place. With 5 rows, 0 swaps with 4 and 1 with 3, and
  // the middle row stays.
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
  // `from` and `to` must lie within 1 to 4: `from` divides here, and both serve as strides and
  // channel positions below.
  const size_t count = pixels.size() / size_t(from);
  std::vector<uint8_t> converted(count * size_t(to));
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* in = &pixels[i * size_t(from)];
    uint8_t* out = &converted[i * size_t(to)];
    const uint8_t grey = in[0];
    // Two and four channels carry alpha as their last one; one and three have none and read as
    // opaque.
    const uint8_t alpha = from == 2 || from == 4 ? in[from - 1] : 255;
    if (to == 1 || to == 2) {
      // The weights add up to 256, so the shift by 8 keeps white at 255; pure red gives 255 * 77
      // >> 8 = 76.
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

// Bilinear enlargement. The caller provides `resampled` with room for resampledWidth *
// resampledHeight * channels bytes; the result is 1, or 0 with nothing written when an argument is
// refused.
int upScale(const unsigned char* orig, int width, int height, int channels, unsigned char* resampled,
            int resampledWidth, int resampledHeight) {
  // The new sides must be at least 2 because the steps below divide by the side less one.
  if (width < 1 || height < 1 || resampledWidth < 2 || resampledHeight < 2 || channels < 1 || !orig || !resampled)
    return 0;
  // Each new pixel is the blend of the four old ones around the place it
  // stands for, the first and last rows and columns kept where they were.
  const float dx = (float(width) - 1.0f) / (float(resampledWidth) - 1.0f);
  // Going from 4 rows to 7 gives a step of 3 / 6 = 0.5, so new row 3 samples at 1.5, halfway
  // between old rows 1 and 2.
  const float dy = (float(height) - 1.0f) / (float(resampledHeight) - 1.0f);
  for (int y = 0; y < resampledHeight; ++y) {
    float sampleY = float(y) * dy;
    int intY = int(sampleY);
    // The blend also reads the row below, so the last new row starts one row earlier; its fraction
    // then becomes 1 and the old last row is taken whole.
    if (intY > height - 2) intY = height - 2;
    sampleY -= float(intY);
    for (int x = 0; x < resampledWidth; ++x) {
      float sampleX = float(x) * dx;
      int intX = int(sampleX);
      if (intX > width - 2) intX = width - 2;
      sampleX -= float(intX);
      int base = (intY * width + intX) * channels;
      for (int c = 0; c < channels; ++c, ++base) {
        // The four weights add up to 1, and starting at one half makes the cast, which cuts off
        // the fraction, round to nearest.
        float value = 0.5f;
        value += float(orig[base]) * (1.0f - sampleX) * (1.0f - sampleY);
        value += float(orig[base + channels]) * sampleX * (1.0f - sampleY);
        value += float(orig[base + width * channels]) * (1.0f - sampleX) * sampleY;
        value += float(orig[base + width * channels + channels]) * sampleX * sampleY;
        resampled[(y * resampledWidth + x) * channels + c] = static_cast<unsigned char>(value);
      }
    }
  }
  return 1;
}

// Shrinks by averaging blocks of blockX by blockY pixels, each channel on its own. The caller
// provides `resampled`, whose rows are packed at the reduced width.
int mipmap(const unsigned char* orig, int width, int height, int channels, unsigned char* resampled, int blockX,
           int blockY) {
  if (width < 1 || height < 1 || channels < 1 || !orig || !resampled || blockX < 1 || blockY < 1) return 0;
  // The division drops a remainder, so a width of 5 with blocks of 2 gives 2 pixels. A side
  // shorter than its block still gives one.
  const int mipWidth = std::max(width / blockX, 1), mipHeight = std::max(height / blockY, 1);
  for (int j = 0; j < mipHeight; ++j)
    for (int i = 0; i < mipWidth; ++i)
      for (int c = 0; c < channels; ++c) {
        const int index = (j * blockY) * width * channels + (i * blockX) * channels + c;
        // A block past the edge (a long thin image) is cut to it, as SOIL
        // cuts it (by the block's height across too).
        int across = blockX, down = blockY;
        if (blockX * (i + 1) > width) across = width - i * blockY;
        if (blockY * (j + 1) > height) down = height - j * blockY;
        const int area = across * down;
        // Starting at half the area rounds the mean to nearest: 10, 11, 11 and 11 give (2 + 43) /
        // 4 = 11, where 43 / 4 would give 10.
        int sum = area >> 1;
        for (int v = 0; v < down; ++v)
          for (int u = 0; u < across; ++u) sum += orig[index + v * width * channels + u * channels];
        resampled[j * mipWidth * channels + i * channels + c] = static_cast<unsigned char>(sum / area);
      }
  return 1;
}

// Works in place, so a second call on the same pixels narrows their range again.
int ntscSafe(unsigned char* orig, int width, int height, int channels) {
  if (width < 1 || height < 1 || channels < 1 || !orig) return 0;
  const float low = 16.0f - 0.499f, high = 235.0f + 0.499f;
  unsigned char scale[256];
  // The table does the float arithmetic once for each possible byte. The cast cuts off the
  // fraction: 255 gives 235.499 and so 235, 128 gives about 125.9 and so 125.
  for (int i = 0; i < 256; ++i) scale[i] = static_cast<unsigned char>((high - low) * float(i) / 255.0f + low);
  // Alpha, the last of two or four channels, is left alone.
  const int colours = channels - (1 - (channels & 1));
  // The count of colours comes out as 1, 1, 3 and 3 for one to four channels.
  for (int i = 0; i < width * height * channels; i += channels)
    for (int j = 0; j < colours; ++j) orig[i + j] = scale[orig[i + j]];
  return 1;
}

namespace {

// Adding 127 before dividing by 255 rounds to nearest. Grey 128 becomes 16, 32 and 16, packed as
// 0x8410.
int rgbTo565(int r, int g, int b) {
  return (((r * 31 + 127) / 255) << 11) | (((g * 63 + 127) / 255) << 5) | ((b * 31 + 127) / 255);
}

// The top bits are repeated in the low ones so that the full range comes back: 31 gives 248 | 7 =
// 255 and 0 stays 0, while 16 gives 132.
void rgbFrom565(int colour, int rgb[3]) {
  int x = (colour >> 11) & 31;
  rgb[0] = (x << 3) | (x >> 2);
  x = (colour >> 5) & 63;
  rgb[1] = (x << 2) | (x >> 4);
  x = colour & 31;
  rgb[2] = (x << 3) | (x >> 2);
}

// The block's mean colour and the line through it along which the colours
// spread most.
void colourLine(const unsigned char* block, int channels, float point[3], float direction[3]) {
  // `block` holds 16 pixels of `channels` bytes each, of which only the first three are read, so
  // an alpha does not bend the line.
  const float inv16 = 1.0f / 16.0f;
  float sumR = 0, sumG = 0, sumB = 0, sumRR = 0, sumGG = 0, sumBB = 0, sumRG = 0, sumRB = 0, sumGB = 0;
  for (int i = 0; i < 16 * channels; i += channels) {
    const float r = block[i], g = block[i + 1], b = block[i + 2];
    sumR += r;
    sumRR += r * r;
    sumG += g;
    sumGG += g * g;
    sumB += b;
    sumBB += b * b;
    sumRG += r * g;
    sumRB += r * b;
    sumGB += g * b;
  }
  sumR *= inv16;
  sumG *= inv16;
  sumB *= inv16;
  // Taking off 16 times the product of the means leaves the sums of products of the deviations.
  // They are not divided by 16, since a common factor does not turn the direction.
  sumRR -= 16.0f * sumR * sumR;
  sumGG -= 16.0f * sumG * sumG;
  sumBB -= 16.0f * sumB * sumB;
  sumRG -= 16.0f * sumR * sumG;
  sumRB -= 16.0f * sumR * sumB;
  sumGB -= 16.0f * sumG * sumB;
  point[0] = sumR;
  point[1] = sumG;
  point[2] = sumB;
  // Two steps of the power method on the covariance matrix, from its
  // diagonal.
  float first[3] = {sumRR, sumGG, sumBB}, second[3];
  second[0] = sumRR * first[0] + sumRG * first[1] + sumRB * first[2];
  second[1] = sumRG * first[0] + sumGG * first[1] + sumGB * first[2];
  second[2] = sumRB * first[0] + sumGB * first[1] + sumBB * first[2];
  first[0] = sumRR * second[0] + sumRG * second[1] + sumRB * second[2];
  first[1] = sumRG * second[0] + sumGG * second[1] + sumGB * second[2];
  first[2] = sumRB * second[0] + sumGB * second[1] + sumBB * second[2];
  // `length` holds the squared length first, then the factor that brings the vector to length 1.
  float length = first[0] * first[0] + first[1] * first[1] + first[2] * first[2];
  if (length > 0.0f) {
    length = 1.0f / std::sqrt(length);
    for (int i = 0; i < 3; ++i) direction[i] = first[i] * length;
  } else {
    // A block of one colour has no spread and ends here. Any direction but zero serves, as all its
    // pixels project onto the mean.
    for (int i = 0; i < 3; ++i) direction[i] = 1.0f;
  }
}

// The two end colours of a block in 5-6-5, the larger first.
void endColours(const unsigned char* block, int channels, int& high, int& low) {
  float point[3], direction[3];
  colourLine(block, channels, point, direction);
  // Divides out the squared length of the direction: about 1 for a normalised one, about 1/3 for
  // (1, 1, 1). The small term keeps the divisor above zero.
  const float scale =
      1.0f / (0.00001f + direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
  float dotMax = direction[0] * block[0] + direction[1] * block[1] + direction[2] * block[2];
  float dotMin = dotMax;
  for (int i = 1; i < 16; ++i) {
    const float dot = direction[0] * block[i * channels] + direction[1] * block[i * channels + 1] +
                      direction[2] * block[i * channels + 2];
    if (dot < dotMin)
      dotMin = dot;
    else if (dot > dotMax)
      dotMax = dot;
  }
  // Subtracting the mean's own projection turns the two extremes into signed distances from the
  // mean along the line.
  const float offset = direction[0] * point[0] + direction[1] * point[1] + direction[2] * point[2];
  dotMin = (dotMin - offset) * scale;
  dotMax = (dotMax - offset) * scale;
  int c0[3], c1[3];
  for (int i = 0; i < 3; ++i) {
    // The outermost projections are turned back into colours; a point on the line can lie outside
    // the colour cube, hence the clamp to 0 to 255.
    c0[i] = std::min(255, std::max(0, int(0.5f + point[i] + dotMax * direction[i])));
    c1[i] = std::min(255, std::max(0, int(0.5f + point[i] + dotMin * direction[i])));
  }
  const int first = rgbTo565(c0[0], c0[1], c0[2]), second = rgbTo565(c1[0], c1[1], c1[2]);
  // In DXT1 a first colour greater than the second selects the mode with four colours, which the
  // codes of colourBlock rely on.
  high = std::max(first, second);
  low = std::min(first, second);
}

// Writes the two end colours, low byte first, then a code of two bits for each of the 16 pixels.
void colourBlock(const unsigned char* block, int channels, unsigned char compressed[8]) {
  // Maps a pixel's place from the high to the low colour onto the format's codes: 0 and 1 are the
  // ends, 2 and 3 the thirds between them.
  static const int kOrder[4] = {0, 2, 3, 1};
  int high = 0, low = 0;
  endColours(block, channels, high, low);
  compressed[0] = static_cast<unsigned char>(high & 255);
  compressed[1] = static_cast<unsigned char>((high >> 8) & 255);
  compressed[2] = static_cast<unsigned char>(low & 255);
  compressed[3] = static_cast<unsigned char>((low >> 8) & 255);
  std::memset(compressed + 4, 0, 4);
  int c0[3], c1[3];
  // The line is drawn between the colours as a decoder will unpack them, not the ones before
  // rounding to 5-6-5.
  rgbFrom565(high, c0);
  rgbFrom565(low, c1);
  float line[3], length = 0;
  for (int i = 0; i < 3; ++i) {
    line[i] = float(c1[i] - c0[i]);
    length += line[i] * line[i];
  }
  // When both ends are equal the line stays zero, so every pixel gets code 0, the end colour
  // itself.
  if (length > 0.0f) length = 1.0f / length;
  for (float& part : line) part *= length;
  const float offset = line[0] * float(c0[0]) + line[1] * float(c0[1]) + line[2] * float(c0[2]);
  int bit = 32;
  for (int i = 0; i < 16; ++i, bit += 2) {
    const float dot =
        line[0] * block[i * channels] + line[1] * block[i * channels + 1] + line[2] * block[i * channels + 2] - offset;
    // The projection runs from 0 at the high colour to 1 at the low one; 0.4 gives int(1.7) = 1,
    // which is code 2.
    const int value = std::min(3, std::max(0, int(dot * 3.0f + 0.5f)));
    compressed[bit >> 3] = static_cast<unsigned char>(compressed[bit >> 3] | (kOrder[value] << (bit & 7)));
  }
}

void alphaBlock(const unsigned char* block, unsigned char compressed[8]) {
  // Indexed from the lowest alpha to the highest. Code 0 is the high end, 1 the low end, and 2 to
  // 7 step down from high to low.
  static const int kOrder[8] = {1, 7, 6, 5, 4, 3, 2, 0};
  int high = block[3], low = block[3];
  for (int i = 4 + 3; i < 16 * 4; i += 4) {
    if (block[i] > high)
      high = block[i];
    else if (block[i] < low)
      low = block[i];
  }
  compressed[0] = static_cast<unsigned char>(high);
  compressed[1] = static_cast<unsigned char>(low);
  std::memset(compressed + 2, 0, 6);
  // Just under 8 keeps the highest alpha at step 7; a step of 8 would wrap to 0 and take the low
  // end's code. Between 100 and 200, alpha 150 gives int(3.99) = 3, which is code 5.
  const float scale = 7.9999f / float(high - low);
  int bit = 16;
  for (int i = 3; i < 16 * 4; i += 4, bit += 3) {
    // A block of one alpha has no range to scale: every pixel takes the first code.
    const int step = high > low ? int(float(block[i] - low) * scale) : 0;
    const int value = kOrder[step & 7];
    compressed[bit >> 3] = static_cast<unsigned char>(compressed[bit >> 3] | (value << (bit & 7)));
    // A code that starts at bit 6 or 7 of a byte runs over into the next, which takes its
    // remaining high bits. The last code starts at bit 61 and ends within byte 7.
    if ((bit & 7) > 5)
      compressed[1 + (bit >> 3)] = static_cast<unsigned char>(compressed[1 + (bit >> 3)] | (value >> (8 - (bit & 7))));
  }
}

}  // namespace

// Returns a buffer from malloc that the caller must free, or null for refused arguments or a
// failed allocation.
unsigned char* toDxt(const unsigned char* uncompressed, int width, int height, int channels, bool withAlpha,
                     int* outSize) {
  *outSize = 0;
  if (width < 1 || height < 1 || !uncompressed || channels < 1 || channels > 4) return nullptr;
  // Grey images give each of red, green and blue their one value.
  const int step = channels < 3 ? 0 : 1;
  const int hasAlpha = 1 - (channels & 1);
  const int blockBytes = withAlpha ? 16 : 8, pixelBytes = withAlpha ? 4 : 3;
  *outSize = ((width + 3) >> 2) * ((height + 3) >> 2) * blockBytes;
  // Sides are rounded up to whole blocks: 5 by 3 pixels make 2 * 1 blocks, 16 bytes without alpha
  // and 32 with it.
  auto* compressed = static_cast<unsigned char*>(std::malloc(size_t(*outSize)));
  if (!compressed) return nullptr;
  int index = 0;
  unsigned char block[16 * 4];
  for (int j = 0; j < height; j += 4)
    for (int i = 0; i < width; i += 4) {
      // A block past the image's edge is filled with its first pixel.
      int at = 0;
      // At least one row and one column are real, so the block's first pixel is in place before
      // the filling below copies it.
      const int rows = j + 4 >= height ? height - j : 4, columns = i + 4 >= width ? width - i : 4;
      for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
          const unsigned char* pixel = uncompressed + (j + y) * width * channels + (i + x) * channels;
          block[at++] = pixel[0];
          block[at++] = pixel[step];
          block[at++] = pixel[step + step];
          if (withAlpha)
            block[at++] = static_cast<unsigned char>(hasAlpha * pixel[channels - 1] + (1 - hasAlpha) * 255);
        }
        for (int x = columns; x < 4; ++x)
          for (int k = 0; k < pixelBytes; ++k) block[at++] = block[k];
      }
      for (int y = rows; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
          for (int k = 0; k < pixelBytes; ++k) block[at++] = block[k];
      // With alpha, the eight alpha bytes come before the eight colour bytes, and `block` has four
      // bytes a pixel instead of three.
      if (withAlpha) {
        alphaBlock(block, compressed + index);
        colourBlock(block, 4, compressed + index + 8);
      } else {
        colourBlock(block, 3, compressed + index);
      }
      index += blockBytes;
    }
  return compressed;
}

}  // namespace soil_pixels
