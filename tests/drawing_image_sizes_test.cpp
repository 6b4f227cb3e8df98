// Pictures of every size from 1 x 1 up, narrow ones and sides that are no
// power of two among them, show their own colours in every format the loader
// reads. The files are written here by libpng, libjpeg, SOIL and by hand.
#include <GL/gl.h>
#include <SOIL/SOIL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "drawing/image_decoders.h"
#include "engine_session.h"
#include "run_vorami.h"

namespace {

using Rgb = std::array<unsigned char, 3>;

// Quadrants of red and blue, red top left and bottom right: a flip either
// way shows. A side of one pixel is all left or all top. Two colours survive
// the texture's compression in any 4 x 4 block, four would not.
const Rgb kColours[2] = {{255, 0, 0}, {0, 0, 255}};
const char kColourNames[] = "RB";

int colourAt(int width, int height, int x, int y) {
  const bool left = x < (width + 1) / 2, top = y < (height + 1) / 2;
  return left == top ? 0 : 1;
}

// The picture top row first, with 3 or 4 (opaque) channels.
std::vector<unsigned char> colourPixels(int width, int height, int channels) {
  std::vector<unsigned char> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgb& c = kColours[colourAt(width, height, x, y)];
      pixels.insert(pixels.end(), c.begin(), c.end());
      if (channels == 4) pixels.push_back(255);
    }
  return pixels;
}

bool writePng(const TempFolder& folder, const std::string& name, int width, int height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGBA;
  const std::vector<unsigned char> pixels = colourPixels(width, height, 4);
  return png_image_write_to_file(&image, folder.file(name).c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

bool writeJpeg(const TempFolder& folder, const std::string& name, int width, int height) {
  std::FILE* file = std::fopen(folder.file(name).c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;  // 4:4:4
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> pixels = colourPixels(width, height, 3);
  for (int y = 0; y < height; ++y) {
    JSAMPROW row = &pixels[size_t(y) * width * 3];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fclose(file) == 0;
}

// Uncompressed 8-bit RGB: the header, three empty sections, then each
// channel's rows in turn.
bool writeRawPsd(const TempFolder& folder, const std::string& name, int width, int height) {
  std::string psd("8BPS\0\1\0\0\0\0\0\0\0\3", 14);
  auto big32 = [&psd](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) psd += char(v >> shift);
  };
  big32(uint32_t(height));
  big32(uint32_t(width));
  psd += std::string("\0\x08\0\3", 4);
  for (int section = 0; section < 3; ++section) big32(0);
  psd += std::string("\0\0", 2);
  const std::vector<unsigned char> pixels = colourPixels(width, height, 3);
  for (int channel = 0; channel < 3; ++channel)
    for (size_t at = size_t(channel); at < pixels.size(); at += 3) psd += char(pixels[at]);
  folder.write(name, psd);
  return true;
}

bool writeBmp(const TempFolder& folder, const std::string& name, int width, int height) {
  return SOIL_save_image(folder.file(name).c_str(), SOIL_SAVE_TYPE_BMP, width, height, 3,
                         colourPixels(width, height, 3).data());
}

bool writeTga(const TempFolder& folder, const std::string& name, int width, int height) {
  return SOIL_save_image(folder.file(name).c_str(), SOIL_SAVE_TYPE_TGA, width, height, 4,
                         colourPixels(width, height, 4).data());
}

struct Format {
  const char* file;
  bool (*write)(const TempFolder&, const std::string& name, int width, int height);
};

// PNG and JPEG go to their own libraries, the rest to SOIL's decoder; three
// channels and four.
const Format kFormats[] = {
    {"picture.png", writePng}, {"picture.jpg", writeJpeg}, {"picture.psd", writeRawPsd},
    {"picture.bmp", writeBmp}, {"picture.tga", writeTga},
};

// The colour a drawn pixel shows, '?' when neither.
char colourOf(const std::array<uint8_t, 4>& p) {
  for (int i = 0; i < 2; ++i) {
    bool near = true;
    for (int c = 0; c < 3; ++c) near = near && (kColours[i][c] ? p[c] > 180 : p[c] < 60);
    if (near) return kColourNames[i];
  }
  return '?';
}

// The screen pixel whose middle lies at `at` or just past it away from the
// edge at `edge` (0 or kSide): within half a texel of its edge, a texture
// fades into its border colour.
int pixelInside(double at, int edge) { return edge == 0 ? int(at) : int(std::ceil(at)) - 1; }

const int kSide = 512;  // the square each picture is drawn on, in pixels

TEST(ImageSizes, EverySizeShowsItsColoursInEveryFormat) {
  const std::array<int, 2> sizes[] = {
      {1, 1},  {1, 2},  {2, 1},   {1, 3},   {3, 1},   {1, 5},   {5, 1},   {1, 20},  {20, 1},
      {1, 33}, {33, 1}, {1, 255}, {255, 1}, {1, 256}, {1, 300}, {300, 1}, {2, 2},   {2, 20},
      {20, 2}, {3, 3},  {3, 7},   {7, 3},   {5, 17},  {17, 5},  {20, 20}, {33, 65}, {300, 200},
  };
  startEngineWithWindow(kSide, kSide);
  usePixelView();
  TempFolder folder;
  for (const Format& format : kFormats)
    for (const auto& [width, height] : sizes) {
      const std::string size = std::to_string(width) + " x " + std::to_string(height);
      SCOPED_TRACE(std::string(format.file) + " " + size);
      ASSERT_TRUE(format.write(folder, format.file, width, height));
      const int texture = static_cast<int>(evalNumber("loadImage('" + folder.file(format.file) + "')"));
      ASSERT_NE(texture, 0);
      runLua("background(0, 0, 0, 1) image(" + std::to_string(texture) + ", 0, 0, " + std::to_string(kSide) + ", " +
             std::to_string(kSide) + ")");
      // The middle of each corner pixel of the picture, top left, top
      // right, bottom left, bottom right; the screen's y grows upward.
      std::string expected, seen;
      for (const auto& [x, y] : {std::array<int, 2>{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}}) {
        expected += kColourNames[colourAt(width, height, x, y)];
        const int screenX = pixelInside((x + 0.5) * kSide / width, x == 0 ? 0 : kSide);
        const int screenY = pixelInside((height - y - 0.5) * kSide / height, y == 0 ? kSide : 0);
        seen += colourOf(readPixel(screenX, screenY));
      }
      EXPECT_EQ(seen, expected);
    }
  stopEngine();
}

// A decoder may name a line its pixels do not fill; the stretch leaves it
// as it came rather than read past them (the image fuzzer's find).
TEST(LineStretch, LeavesAPictureItsPixelsDoNotFillAsItCame) {
  const struct {
    int channels;
    size_t pixelBytes;
  } cases[] = {{0, 0}, {3, 0}, {3, 20 * 3 - 1}};
  for (const auto& c : cases) {
    DecodedImage image;
    image.width = 1;
    image.height = 20;
    image.channels = c.channels;
    image.pixels.assign(c.pixelBytes, 7);
    vorami_stretchLineToPowerOfTwo(image);
    EXPECT_EQ(image.height, 20) << c.channels << " channels, " << c.pixelBytes << " bytes";
    EXPECT_EQ(image.pixels.size(), c.pixelBytes);
  }
}

}  // namespace
