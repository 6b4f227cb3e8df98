// One picture read back from the window.
#pragma once
#include <cstdint>
#include <vector>

// Blue, green, red and one unused byte per pixel, rows top first.
struct CapturedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgrx;
};
