#pragma once
// A demo's window on the X display: finding it by title, reading its pixels.
// Include it last: Xlib's macros (None, Bool, Status) clash with other names.
#include <X11/Xlib.h>

#include <array>
#include <string>

// The window titled `title` anywhere under `under`, or 0.
Window findWindow(Display* display, Window under, const std::string& title);

// The red, green and blue (0 to 255) of the pixel at x, y of the window
// titled `title` on the default display; false when there is no such window
// or its pixels cannot be read.
bool readWindowPixel(const std::string& title, int x, int y, std::array<int, 3>& rgb);
