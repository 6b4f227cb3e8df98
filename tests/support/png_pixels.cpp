// Reading pixels back from PNG files, through libpng's simplified API.
#include "png_pixels.h"

#include <png.h>

#include <cstdint>
#include <vector>

// Decodes the whole file to 8-bit RGB for each pixel asked for, and prints colours readably in
// test failures.
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << c.r << " " << c.g << " " << c.b; }

Rgb pngPixel(const std::string& path, int x, int y) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {-1, -1, -1};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {-1, -1, -1};
  // Rows are packed without padding: 4 pixels wide, x 1, y 2 starts at byte (2 * 4 + 1) * 3 = 27.
  const uint8_t* at = &pixels[(size_t(y) * image.width + size_t(x)) * 3];
  return {at[0], at[1], at[2]};
}
