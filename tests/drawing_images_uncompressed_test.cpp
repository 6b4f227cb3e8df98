// Textures on an OpenGL without S3TC compression, where every mipmap level is
// uploaded as plain RGB rows. Mesa is told to hide the extension before the
// first context of the process is made.
#include <GL/gl.h>
#include <SOIL/SOIL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine_session.h"
#include "run_vorami.h"

namespace {

class UncompressedTexturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_EXT_texture_compression_s3tc", 1);
    startEngineWithWindow();
  }
  void TearDown() override { stopEngine(); }

  TempFolder folder;
};

TEST_F(UncompressedTexturesTest, NarrowMipmapLevelsKeepTheirRows) {
  // 4 x 8 RGB, every row one grey: its 2 x 4 level has rows of six bytes,
  // which OpenGL reads as eight unless the upload packs rows tightly.
  const int width = 4, height = 8;
  std::vector<unsigned char> rgb(width * height * 3);
  for (int i = 0; i < width * height * 3; ++i) rgb[i] = static_cast<unsigned char>((i / (width * 3)) * 30);
  const std::string path = folder.file("rows.bmp");
  ASSERT_TRUE(SOIL_save_image(path.c_str(), SOIL_SAVE_TYPE_BMP, width, height, 3, rgb.data()));

  const int texture = static_cast<int>(evalNumber("loadImage('" + path + "')"));
  ASSERT_NE(texture, 0);
  GLint format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  ASSERT_EQ(format, GL_RGB) << "the texture was compressed after all";

  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (int level = 1; level <= 2; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const int levelWidth = width >> level, levelHeight = height >> level;
    std::vector<unsigned char> texels(levelWidth * levelHeight * 3);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    for (int row = 0; row < levelHeight; ++row) {
      const unsigned char* first = &texels[row * levelWidth * 3];
      for (int i = 0; i < levelWidth * 3; ++i)
        EXPECT_EQ(int{first[i]}, int{first[0]}) << "row " << row << " byte " << i;
      // The rows keep the picture's order: each level's rows get darker
      // towards the picture's top, which OpenGL holds last.
      if (row == 0) continue;
      EXPECT_LT(int{first[0]}, int{first[-levelWidth * 3]}) << "row " << row;
    }
  }
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 4);
}

}  // namespace
