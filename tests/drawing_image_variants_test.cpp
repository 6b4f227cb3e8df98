// PNG files of every colour type, bit depth and interlacing, JPEG files of
// every common kind, and a narrow uncompressed PSD become the textures the
// same pixels make from any other file. The files are written here by
// libpng, libjpeg and by hand.
#include <GL/gl.h>
#include <SOIL/SOIL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "engine_session.h"
#include "music_fixtures.h"
#include "run_vorami.h"

namespace {

using Rgba = std::array<int, 4>;
const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};
const Rgba kClear{0, 0, 0, 0};

// Four solid quadrants, top left, top right, bottom left, bottom right,
// each a whole number of 4 x 4 compression blocks.
constexpr int kWidth = 32, kHeight = 16;
using Quadrants = std::array<Rgba, 4>;

const Rgba& colourAt(const Quadrants& quadrants, int x, int y) {
  return quadrants[(y < kHeight / 2 ? 0 : 2) + (x < kWidth / 2 ? 0 : 1)];
}

// The picture as 8-bit channels top row first: grey ones take red's value.
std::vector<unsigned char> pixelsOf(const Quadrants& quadrants, int channels) {
  std::vector<unsigned char> pixels;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Rgba& c = colourAt(quadrants, x, y);
      if (channels <= 2) pixels.push_back(static_cast<unsigned char>(c[0]));
      if (channels >= 3) pixels.insert(pixels.end(), {(unsigned char)c[0], (unsigned char)c[1], (unsigned char)c[2]});
      if (channels == 2 || channels == 4) pixels.push_back(static_cast<unsigned char>(c[3]));
    }
  return pixels;
}

struct PngVariant {
  const char* name;
  int colourType;
  int depth;
  bool interlaced;
  Quadrants quadrants;  // in values the depth holds exactly
  int channels;         // as the texture gets them
};

// Writes the picture at the variant's type and depth; a palette holds each
// quadrant's colour, with a transparency entry when one has alpha.
void writePng(const std::string& path, const PngVariant& variant) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
  png_init_io(png, file);
  png_set_IHDR(png, info, kWidth, kHeight, variant.depth, variant.colourType,
               variant.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  const bool palette = variant.colourType == PNG_COLOR_TYPE_PALETTE;
  std::vector<Rgba> entries;
  if (palette) {
    for (const Rgba& c : variant.quadrants)
      if (std::find(entries.begin(), entries.end(), c) == entries.end()) entries.push_back(c);
    std::vector<png_color> colours;
    std::vector<png_byte> alphas;
    for (const Rgba& c : entries) {
      colours.push_back({png_byte(c[0]), png_byte(c[1]), png_byte(c[2])});
      alphas.push_back(png_byte(c[3]));
    }
    png_set_PLTE(png, info, colours.data(), int(colours.size()));
    if (variant.channels == 4) png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
  }
  png_write_info(png, info);
  const int samples = palette ? 1 : png_get_channels(png, info);
  const int most = (1 << variant.depth) - 1;
  std::vector<std::vector<png_byte>> rows(kHeight, std::vector<png_byte>(kWidth * samples * 2 + 8));
  for (int y = 0; y < kHeight; ++y) {
    std::vector<int> values;
    for (int x = 0; x < kWidth; ++x) {
      const Rgba& c = colourAt(variant.quadrants, x, y);
      if (palette) {
        values.push_back(int(std::find(entries.begin(), entries.end(), c) - entries.begin()));
        continue;
      }
      if (samples <= 2) values.push_back(c[0] * most / 255);
      if (samples >= 3)
        for (int channel = 0; channel < 3; ++channel) values.push_back(c[channel] * most / 255);
      if (samples == 2 || samples == 4) values.push_back(c[3] * most / 255);
    }
    // Samples packed big-endian at the depth: several to a byte, or two
    // bytes to one.
    png_byte* row = rows[y].data();
    for (size_t i = 0; i < values.size(); ++i) {
      if (variant.depth == 16) {
        row[2 * i] = png_byte(values[i] >> 8);
        row[2 * i + 1] = png_byte(values[i]);
      } else {
        const size_t bit = i * variant.depth;
        row[bit / 8] |= png_byte(values[i] << (8 - variant.depth - bit % 8));
      }
    }
  }
  std::vector<png_bytep> rowPointers;
  for (auto& row : rows) rowPointers.push_back(row.data());
  png_write_image(png, rowPointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// The level-0 texels of a texture, as RGBA bytes bottom row first.
std::vector<unsigned char> texelsOf(int texture) {
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  std::vector<unsigned char> texels(kWidth * kHeight * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  return texels;
}

GLint internalFormatOf(int texture) {
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  GLint format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  return format;
}

class ImageVariantsTest : public ::testing::Test {
 protected:
  void SetUp() override { startEngineWithWindow(); }
  void TearDown() override { stopEngine(); }

  // loadImage on a file, with standard error kept.
  int load(const std::string& path) {
    testing::internal::CaptureStderr();
    const int texture = static_cast<int>(evalNumber("loadImage('" + path + "')"));
    errors = testing::internal::GetCapturedStderr();
    return texture;
  }

  // The texture the same pixels make from a TGA file SOIL writes itself.
  int loadReference(const Quadrants& quadrants, int channels) {
    const std::string path = folder.file("reference.tga");
    EXPECT_TRUE(SOIL_save_image(path.c_str(), SOIL_SAVE_TYPE_TGA, kWidth, kHeight, channels,
                                pixelsOf(quadrants, channels).data()));
    return load(path);
  }

  TempFolder folder;
  std::string errors;
};

TEST_F(ImageVariantsTest, EveryPngVariantMakesTheTextureOfItsPixels) {
  const Rgba black{0, 0, 0, 255}, grey85{85, 85, 85, 255}, grey170{170, 170, 170, 255}, white = kWhite;
  const Rgba grey17{17, 17, 17, 255}, grey68{68, 68, 68, 255}, grey204{204, 204, 204, 255};
  const Rgba halfWhite{255, 255, 255, 128}, clearGrey{85, 85, 85, 0};
  const PngVariant variants[] = {
      {"palette 1-bit", PNG_COLOR_TYPE_PALETTE, 1, false, {kRed, kBlue, kBlue, kRed}, 3},
      {"palette 2-bit", PNG_COLOR_TYPE_PALETTE, 2, false, {kRed, kGreen, kBlue, kWhite}, 3},
      {"palette 4-bit, transparent", PNG_COLOR_TYPE_PALETTE, 4, false, {kRed, kGreen, kBlue, kClear}, 4},
      {"palette 8-bit, interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, {kRed, kGreen, kBlue, kWhite}, 3},
      {"grey 1-bit", PNG_COLOR_TYPE_GRAY, 1, false, {black, white, white, black}, 1},
      {"grey 2-bit", PNG_COLOR_TYPE_GRAY, 2, false, {black, grey85, grey170, white}, 1},
      {"grey 4-bit, interlaced", PNG_COLOR_TYPE_GRAY, 4, true, {grey17, grey68, grey204, white}, 1},
      {"grey 16-bit", PNG_COLOR_TYPE_GRAY, 16, false, {black, grey85, grey170, white}, 1},
      {"grey and alpha 8-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {black, halfWhite, clearGrey, white}, 2},
      {"grey and alpha 16-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, {black, halfWhite, clearGrey, white}, 2},
      {"RGB 8-bit, interlaced", PNG_COLOR_TYPE_RGB, 8, true, {kRed, kGreen, kBlue, kWhite}, 3},
      {"RGB 16-bit", PNG_COLOR_TYPE_RGB, 16, false, {kRed, kGreen, kBlue, kWhite}, 3},
      {"RGBA 8-bit", PNG_COLOR_TYPE_RGBA, 8, false, {kRed, kGreen, kClear, halfWhite}, 4},
      {"RGBA 16-bit, interlaced", PNG_COLOR_TYPE_RGBA, 16, true, {kRed, kGreen, kClear, halfWhite}, 4},
  };
  for (const PngVariant& variant : variants) {
    SCOPED_TRACE(variant.name);
    const std::string path = folder.file("variant.png");
    writePng(path, variant);
    const int texture = load(path);
    ASSERT_NE(texture, 0) << errors;
    EXPECT_EQ(errors, "");
    const int reference = loadReference(variant.quadrants, variant.channels);
    ASSERT_NE(reference, 0) << errors;
    EXPECT_EQ(internalFormatOf(texture), internalFormatOf(reference));
    EXPECT_EQ(texelsOf(texture), texelsOf(reference));
  }
}

TEST_F(ImageVariantsTest, DamagedPngFilesFailAsBefore) {
  const PngVariant variant{"palette 2-bit", PNG_COLOR_TYPE_PALETTE, 2, false, {kRed, kGreen, kBlue, kWhite}, 3};
  const std::string whole = folder.file("whole.png");
  writePng(whole, variant);
  const std::vector<uint8_t> written = music_fixtures::readFile(whole);
  const std::string bytes(written.begin(), written.end());
  // Cut inside the picture data; a header promising 60000 x 60000 pixels
  // ahead of a few bytes of data; a broken check sum.
  std::string huge = bytes;
  const unsigned char side[4] = {0, 0, 0xEA, 0x60};
  huge.replace(16, 4, reinterpret_cast<const char*>(side), 4);
  huge.replace(20, 4, reinterpret_cast<const char*>(side), 4);
  std::string badSum = bytes;
  badSum[bytes.size() - 20] ^= 0x55;
  const std::pair<const char*, std::string> cases[] = {
      {"cut", bytes.substr(0, bytes.size() - 30)}, {"huge", huge}, {"bad check sum", badSum}};
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    const std::string path = folder.file("damaged.png");
    folder.write("damaged.png", content);
    EXPECT_EQ(load(path), 0);
    EXPECT_EQ(errors.rfind("SOIL loading error: \n", 0), 0u) << errors;
    EXPECT_EQ(errors.back(), '\n');
  }
}

struct JpegVariant {
  const char* name;
  J_COLOR_SPACE space;
  bool progressive;
  bool fullChroma;                    // 4:4:4 rather than the usual 4:2:0
  bool huffmanTablesLeftOut = false;  // as video frames store them: the standard tables are meant
};

// Drops every Huffman table segment from a baseline JPEG file written with
// the standard tables.
void leaveOutHuffmanTables(const std::string& path) {
  const std::vector<uint8_t> bytes = music_fixtures::readFile(path);
  std::vector<uint8_t> kept(bytes.begin(), bytes.begin() + 2);
  for (size_t at = 2; at + 4 <= bytes.size();) {
    const uint8_t kind = bytes[at + 1];
    if (kind == 0xDA) {
      kept.insert(kept.end(), bytes.begin() + long(at), bytes.end());
      break;
    }
    const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
    if (kind != 0xC4) kept.insert(kept.end(), bytes.begin() + long(at), bytes.begin() + long(at + 2 + length));
    at += 2 + length;
  }
  ASSERT_TRUE(music_fixtures::writeFile(path, kept));
}

// Writes the quadrants as a JPEG file; CMYK inverted as Adobe's programs
// write it (and libjpeg marks it).
void writeJpeg(const std::string& path, const JpegVariant& variant, const Quadrants& quadrants) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = kWidth;
  info.image_height = kHeight;
  info.input_components = variant.space == JCS_GRAYSCALE ? 1 : variant.space == JCS_CMYK ? 4 : 3;
  info.in_color_space = variant.space;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  if (variant.fullChroma) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
  if (variant.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(kWidth * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgba& c = colourAt(quadrants, x, y);
      unsigned char* out = &row[x * info.input_components];
      for (int channel = 0; channel < 3 && channel < info.input_components; ++channel) out[channel] = c[channel];
      if (variant.space == JCS_CMYK) out[3] = 255;
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
}

TEST_F(ImageVariantsTest, EveryJpegKindLoadsItsColours) {
  const JpegVariant variants[] = {
      {"baseline 4:2:0", JCS_RGB, false, false},  {"baseline 4:4:4", JCS_RGB, false, true},
      {"progressive", JCS_RGB, true, false},      {"progressive 4:4:4", JCS_RGB, true, true},
      {"grey", JCS_GRAYSCALE, false, false},      {"CMYK", JCS_CMYK, false, true},
      {"progressive CMYK", JCS_CMYK, true, true}, {"no Huffman tables", JCS_RGB, false, false, true},
  };
  for (const JpegVariant& variant : variants) {
    SCOPED_TRACE(variant.name);
    const bool grey = variant.space == JCS_GRAYSCALE;
    const Quadrants quadrants = grey ? Quadrants{Rgba{0, 0, 0, 255}, kWhite, kWhite, Rgba{0, 0, 0, 255}}
                                     : Quadrants{kRed, kGreen, kBlue, kWhite};
    const std::string path = folder.file("variant.jpg");
    writeJpeg(path, variant, quadrants);
    if (variant.huffmanTablesLeftOut) leaveOutHuffmanTables(path);
    const int texture = load(path);
    ASSERT_NE(texture, 0) << errors;
    EXPECT_EQ(errors, "");
    const int reference = loadReference(quadrants, grey ? 1 : 3);
    EXPECT_EQ(internalFormatOf(texture), internalFormatOf(reference));
    // Lossy: each quadrant's middle is within a few steps of the reference.
    const std::vector<unsigned char> texels = texelsOf(texture), expected = texelsOf(reference);
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
      const int x = kWidth / 4 + (quadrant % 2) * kWidth / 2, y = kHeight / 4 + (quadrant / 2) * kHeight / 2;
      for (int channel = 0; channel < 4; ++channel) {
        const size_t at = (size_t(y) * kWidth + x) * 4 + channel;
        EXPECT_NEAR(texels[at], expected[at], 12) << "quadrant " << quadrant << " channel " << channel;
      }
    }
  }
}

TEST_F(ImageVariantsTest, NarrowUncompressedPsdLoads) {
  // 1 x 20 RGB, raw: 20 bytes a channel, fewer than the 2 bytes a row that
  // packed rows need at the least.
  std::string psd("8BPS\0\1\0\0\0\0\0\0\0\3", 14);
  auto big32 = [&psd](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) psd += char(v >> shift);
  };
  big32(20);                            // height
  big32(1);                             // width
  psd += std::string("\0\x08\0\3", 4);  // 8 bits, RGB
  big32(0);
  big32(0);
  big32(0);
  psd += std::string("\0\0", 2);  // raw
  for (int channel = 0; channel < 3; ++channel)
    for (int row = 0; row < 20; ++row) psd += char(channel == 0 ? 200 : row * 10);
  const std::string path = folder.file("narrow.psd");
  folder.write("narrow.psd", psd);
  EXPECT_NE(load(path), 0) << errors;
  EXPECT_EQ(errors, "");
}

}  // namespace
