#include "x_window.h"

#include <X11/Xutil.h>

// Compares the title's bytes as stored, in whatever encoding: a client in a
// UTF-8 locale stores even a plain ASCII title as UTF8_STRING, which
// XFetchName does not return.
Window findWindow(Display* display, Window under, const std::string& title) {
  XTextProperty name;
  if (XGetWMName(display, under, &name) && name.value != nullptr) {
    bool found = name.format == 8 && std::string(reinterpret_cast<char*>(name.value), name.nitems) == title;
    XFree(name.value);
    if (found) return under;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, under, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i) found = findWindow(display, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

namespace {

// One colour channel of a pixel value, scaled to 0..255 by its mask.
int channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long largest = mask >> shift;
  return static_cast<int>(((pixel & mask) >> shift) * 255 / largest);
}

}  // namespace

bool readWindowPixel(const std::string& title, int x, int y, std::array<int, 3>& rgb) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  bool read = false;
  Window window = findWindow(display, DefaultRootWindow(display), title);
  if (window != 0) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image != nullptr) {
      const unsigned long pixel = XGetPixel(image, 0, 0);
      rgb = {channel(pixel, image->red_mask), channel(pixel, image->green_mask), channel(pixel, image->blue_mask)};
      XDestroyImage(image);
      read = true;
    }
  }
  XCloseDisplay(display);
  return read;
}
