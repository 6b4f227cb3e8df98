// Reading a window's pixels on the test's own X display, without Xlib's names.
#pragma once
#include <array>
#include <string>

// The red, green and blue (0 to 255) of the pixel at x, y of the window
// titled `title` on the test's display; false when there is no such window
// or its pixels cannot be read. The window is raised above the others first:
// what they covered shows once the demo draws again.
bool readWindowPixel(const std::string& title, int x, int y, std::array<int, 3>& rgb);
