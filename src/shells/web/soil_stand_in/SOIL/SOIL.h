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

// TGA files only; null for any other.
unsigned char* SOIL_load_image(const char* filename, int* width, int* height, int* channels, int force_channels);
void SOIL_free_image_data(unsigned char* img_data);
const char* SOIL_last_result(void);

#ifdef __cplusplus
}
#endif
