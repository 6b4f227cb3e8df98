// Reading pixels back from the PNG files a capture writes, in tests.
#pragma once
#include <ostream>
#include <string>

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
};

std::ostream& operator<<(std::ostream& os, const Rgb& c);

// One pixel of a PNG file, row 0 at the top; -1s when it cannot be read.
Rgb pngPixel(const std::string& path, int x, int y);
