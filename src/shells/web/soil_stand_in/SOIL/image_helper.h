// SOIL's image helpers the shader renderer makes its textures with, for a web engine built without SOIL.
#pragma once
#ifdef __cplusplus
extern "C" {
#endif

int up_scale_image(const unsigned char* const orig, int width, int height, int channels, unsigned char* resampled,
                   int resampled_width, int resampled_height);
int mipmap_image(const unsigned char* const orig, int width, int height, int channels, unsigned char* resampled,
                 int block_size_x, int block_size_y);
int scale_image_RGB_to_NTSC_safe(unsigned char* orig, int width, int height, int channels);

#ifdef __cplusplus
}
#endif
