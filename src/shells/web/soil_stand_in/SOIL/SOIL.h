// The image loader's calls for a web engine built without SOIL (its Debian source could not be fetched).
#pragma once
// The engine decodes PNG and JPEG files itself (libpng, libjpeg); SOIL
// decodes the other formats. Without it, TGA files are decoded by the
// stand-in as SOIL would; the other formats fail to load with a line saying
// so.
#ifdef __cplusplus
extern "C" {
#endif

enum { SOIL_LOAD_AUTO = 0, SOIL_LOAD_L = 1, SOIL_LOAD_LA = 2, SOIL_LOAD_RGB = 3, SOIL_LOAD_RGBA = 4 };
enum { SOIL_CREATE_NEW_ID = 0 };
enum {
  SOIL_FLAG_POWER_OF_TWO = 1,
  SOIL_FLAG_MIPMAPS = 2,
  SOIL_FLAG_TEXTURE_REPEATS = 4,
  SOIL_FLAG_MULTIPLY_ALPHA = 8,
  SOIL_FLAG_INVERT_Y = 16,
  SOIL_FLAG_COMPRESS_TO_DXT = 32,
  SOIL_FLAG_DDS_LOAD_DIRECT = 64,
  SOIL_FLAG_NTSC_SAFE_RGB = 128,
};

// TGA files only; null for any other.
unsigned char* SOIL_load_image(const char* filename, int* width, int* height, int* channels, int force_channels);
void SOIL_free_image_data(unsigned char* img_data);
const char* SOIL_last_result(void);
// Always 0 (no texture): only the fixed renderer calls it.
unsigned int SOIL_create_OGL_texture(const unsigned char* const data, int width, int height, int channels,
                                     unsigned int reuse_texture_ID, unsigned int flags);

#ifdef __cplusplus
}
#endif
