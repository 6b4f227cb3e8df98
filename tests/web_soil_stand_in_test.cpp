// The web engine's stand-in for SOIL against SOIL itself: TGA files, the texture helpers, DXT blocks.
#include <SOIL/SOIL.h>
#include <gtest/gtest.h>
extern "C" {
#include <SOIL/image_DXT.h>
#include <SOIL/image_helper.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_vorami.h"
#include "shells/web/soil_pixels.h"

namespace {

// A picture with smooth runs and sharp steps, so that rounding and blending
// both show.
std::vector<unsigned char> testPicture(int width, int height, int channels) {
  // Widening width to size_t first makes the whole product size_t, so it cannot overflow int.
  std::vector<unsigned char> pixels(size_t(width) * height * channels);
  // With 3 channels, byte 7 is 7 * 37 + 2 * 11 + 128 = 409, kept as 409 & 255 = 153. The extra 128
  // on each seventh byte makes the sharp steps.
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<unsigned char>((i * 37 + (i / channels) * 11 + (i % 7 == 0 ? 128 : 0)) & 255);
  return pixels;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> fileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    // c stays an int until the test against EOF, so a 0xFF byte does not end the loop early.
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
  }
  return bytes;
}

// What SOIL_load_image gives for the file, as the stand-in gives it.
void expectTgaDecodesAsSoil(const std::string& path, const std::string& what) {
  const std::vector<uint8_t> file = fileBytes(path);
  // 0 asks for the file's own channel count, and 1 to 4 force a conversion. A fatal assertion
  // leaves only this helper, so the calling test goes on with its next picture.
  for (int force = 0; force <= 4; ++force) {
    int width = 0, height = 0, channels = 0;
    unsigned char* soil = SOIL_load_image(path.c_str(), &width, &height, &channels, force);
    ASSERT_NE(soil, nullptr) << what;
    std::vector<uint8_t> ours;
    int ourWidth = 0, ourHeight = 0, ourChannels = 0;
    ASSERT_TRUE(soil_pixels::decodeTga(file, ours, ourWidth, ourHeight, ourChannels)) << what;
    // The conversion leaves ourChannels alone, because SOIL too reports the file's own count in
    // channels, whatever count was forced.
    if (force != 0 && force != ourChannels) ours = soil_pixels::withChannels(ours, ourChannels, force);
    EXPECT_EQ(ourWidth, width) << what;
    EXPECT_EQ(ourHeight, height) << what;
    EXPECT_EQ(ourChannels, channels) << what;
    // SOIL's buffer holds the forced number of channels, or the file's own when force is 0. A 7 x
    // 5 picture of 3 channels forced to 4 is 140 bytes, not 105.
    const size_t bytes = size_t(width) * height * (force ? force : channels);
    EXPECT_EQ(ours, std::vector<uint8_t>(soil, soil + bytes)) << what << ", channels asked for " << force;
    SOIL_free_image_data(soil);
  }
}

TEST(SoilStandIn, TgaFilesDecodeAsSoilDecodesThem) {
  TempFolder dir;
  const std::string path = dir.path() + "/picture.tga";
  const int shapes[][3] = {{1, 1, 3}, {7, 5, 3}, {16, 9, 4}, {5, 12, 1}, {33, 2, 4}};
  for (const auto& shape : shapes) {
    const std::vector<unsigned char> pixels = testPicture(shape[0], shape[1], shape[2]);
    ASSERT_TRUE(SOIL_save_image(path.c_str(), SOIL_SAVE_TYPE_TGA, shape[0], shape[1], shape[2], pixels.data()));
    expectTgaDecodesAsSoil(path,
                           std::to_string(shape[0]) + "x" + std::to_string(shape[1]) + "x" + std::to_string(shape[2]));
  }
  // Run-length coded and top row first, which SOIL does not write: a run,
  // then three pixels given one by one, of a 4 x 2 true-colour picture.
  std::vector<uint8_t> coded = {0,  0,    10,   0,  0,  0,  0,    0, 0, 0, 0, 0, 4, 0, 2, 0,
                                24, 0x20, 0x84, 10, 20, 30, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The run crosses the end of the first row: 0x84 repeats one pixel 0x04 + 1 = 5 times, and 0x02
  // announces 2 + 1 = 3 separate pixels, which together fill 4 x 2 = 8. Closing the file flushes
  // it before the two decoders read it.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(coded.data(), 1, coded.size(), file);
  std::fclose(file);
  expectTgaDecodesAsSoil(path, "run-length coded");
}

TEST(SoilStandIn, TextureHelpersGiveSoilsPixels) {
  const int shapes[][3] = {{1, 1, 1}, {3, 5, 3}, {16, 16, 4}, {12, 7, 2}, {64, 4, 3}};
  for (const auto& shape : shapes) {
    const int width = shape[0], height = shape[1], channels = shape[2];
    const std::string what = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(channels);
    // Both copies start out equal because each NTSC function changes its picture in place.
    std::vector<unsigned char> soil = testPicture(width, height, channels), ours = soil;
    scale_image_RGB_to_NTSC_safe(soil.data(), width, height, channels);
    soil_pixels::ntscSafe(ours.data(), width, height, channels);
    EXPECT_EQ(ours, soil) << "NTSC-safe colours of " << what;
    // Only the 1 x 1 shape skips the stretching.
    if (width >= 2 && height >= 2) {
      // Sizes that are no whole multiple of the source make the samples fall between pixels: 3 x 5
      // becomes 9 x 10. Both stretchers read SOIL's copy, so a difference in the NTSC step does
      // not spread to this comparison or to the mipmaps.
      const int wide = width * 2 + 3, tall = height + 5;
      std::vector<unsigned char> soilUp(size_t(wide) * tall * channels), ourUp(soilUp.size());
      up_scale_image(soil.data(), width, height, channels, soilUp.data(), wide, tall);
      soil_pixels::upScale(soil.data(), width, height, channels, ourUp.data(), wide, tall);
      EXPECT_EQ(ourUp, soilUp) << "stretched " << what;
    }
    for (int block = 2; block <= 32; block *= 2) {
      // A side shorter than the block still gives one pixel: 64 x 4 with block 8 becomes 8 x 1,
      // which is 24 bytes at 3 channels.
      const size_t bytes = size_t(std::max(width / block, 1)) * std::max(height / block, 1) * channels;
      std::vector<unsigned char> soilMip(bytes), ourMip(bytes);
      mipmap_image(soil.data(), width, height, channels, soilMip.data(), block, block);
      soil_pixels::mipmap(soil.data(), width, height, channels, ourMip.data(), block, block);
      EXPECT_EQ(ourMip, soilMip) << "mipmap by " << block << " of " << what;
    }
  }
}

// Blocks whose colours lie on one line (and two-level alpha): the end
// colours, their 5-6-5 rounding and every index come out as SOIL's. (Noisy
// blocks get end colours of their own: the stand-in's fit is not SOIL's.)
TEST(SoilStandIn, DxtOfBlocksOnALineIsSoils) {
  for (int kind = 0; kind < 4; ++kind) {
    // 8 x 4 pixels make two 4 x 4 blocks side by side, always built with four channels first.
    std::vector<unsigned char> pixels(8 * 4 * 4);
    for (int i = 0; i < 32; ++i) {
      unsigned char* pixel = &pixels[size_t(i) * 4];
      // t restarts every two rows of eight, so the left block sees 0 to 3 and 8 to 11, the right
      // block 4 to 7 and 12 to 15. Kind 0 ignores t and gives one flat colour.
      const int t = i % 16;
      pixel[0] = static_cast<unsigned char>(kind == 0 ? 90 : 40 + t * 13);
      pixel[1] = static_cast<unsigned char>(kind == 1 ? 200 - t * 9 : 60);
      pixel[2] = static_cast<unsigned char>(kind == 2 ? (t < 8 ? 30 : 220) : 100 + t * (kind == 3 ? 5 : 0));
      // Both blocks get both alpha levels: 255 covers two whole rows of the left block, but only
      // two pixels (t = 4) of the right.
      pixel[3] = static_cast<unsigned char>(t < 5 ? 255 : 17);
    }
    for (int channels : {3, 4}) {
      std::vector<unsigned char> picture;
      // With 3 channels the copy drops the alpha byte, so DXT5 is also tried on a picture that has
      // none.
      for (size_t i = 0; i < pixels.size(); i += 4) picture.insert(picture.end(), &pixels[i], &pixels[i] + channels);
      for (bool withAlpha : {false, true}) {
        int soilSize = 0, ourSize = 0;
        unsigned char* soil = withAlpha ? convert_image_to_DXT5(picture.data(), 8, 4, channels, &soilSize)
                                        : convert_image_to_DXT1(picture.data(), 8, 4, channels, &soilSize);
        unsigned char* ours = soil_pixels::toDxt(picture.data(), 8, 4, channels, withAlpha, &ourSize);
        // Equal sizes are a precondition of the comparison below, which reads each buffer to its
        // own length. Two blocks take 16 bytes as DXT1 and 32 as DXT5.
        ASSERT_EQ(ourSize, soilSize);
        EXPECT_EQ(std::vector<unsigned char>(ours, ours + ourSize), std::vector<unsigned char>(soil, soil + soilSize))
            << "kind " << kind << ", " << channels << " channels, " << (withAlpha ? "DXT5" : "DXT1");
        // Both encoders hand over a malloc'd buffer that the caller must free.
        std::free(soil);
        std::free(ours);
      }
    }
  }
}

}  // namespace
