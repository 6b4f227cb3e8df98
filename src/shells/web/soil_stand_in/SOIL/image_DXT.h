// SOIL's DXT compression the shader renderer makes its textures with, for a web engine built without SOIL.
#pragma once
// Declared without C linkage, as SOIL's own header is: its includer wraps it.

unsigned char* convert_image_to_DXT1(const unsigned char* const uncompressed, int width, int height, int channels,
                                     int* out_size);
unsigned char* convert_image_to_DXT5(const unsigned char* const uncompressed, int width, int height, int channels,
                                     int* out_size);
