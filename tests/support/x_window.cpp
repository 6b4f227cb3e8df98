#include "x_window.h"

#include <X11/Xutil.h>

#include "own_display.h"

// Compares the title's bytes as stored, in whatever encoding: a client in a
// UTF-8 locale stores even a plain ASCII title as UTF8_STRING, which
// XFetchName does not return.
Window findWindowWhere(Display* display, Window under, const std::function<bool(const std::string&)>& wanted) {
  XTextProperty name;
  if (XGetWMName(display, under, &name) && name.value != nullptr) {
    bool found = name.format == 8 && wanted(std::string(reinterpret_cast<char*>(name.value), name.nitems));
    XFree(name.value);
    if (found) return under;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, under, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i) found = findWindowWhere(display, children[i], wanted);
    if (children) XFree(children);
  }
  return found;
}

Window findWindow(Display* display, Window under, const std::string& title) {
  return findWindowWhere(display, under, [&title](const std::string& name) { return name == title; });
}

namespace {

// The demo's windows come and go while the tree is walked (each size call
// makes a new one); asking about one that just went is no failure of ours.
int ignoreError(Display*, XErrorEvent*) { return 0; }

Display* openDisplay() {
  useOwnDisplay();
  Display* display = XOpenDisplay(nullptr);
  if (display) XSetErrorHandler(ignoreError);
  return display;
}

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
  Display* display = openDisplay();
  if (display == nullptr) return false;
  bool read = false;
  Window window = findWindow(display, DefaultRootWindow(display), title);
  if (window != 0) {
    XRaiseWindow(display, window);
    XSync(display, False);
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

std::string windowTitleStartingWith(const std::string& prefix) {
  Display* display = openDisplay();
  if (display == nullptr) return "";
  std::string title;
  findWindowWhere(display, DefaultRootWindow(display),
                  [&](const std::string& name) { return name.rfind(prefix, 0) == 0 && !(title = name).empty(); });
  XCloseDisplay(display);
  return title;
}

bool pressKey(const std::string& title, KeySym keysym) {
  Display* display = openDisplay();
  if (display == nullptr) return false;
  Window window = findWindow(display, DefaultRootWindow(display), title);
  if (window != 0) {
    XKeyEvent key{};
    key.display = display;
    key.window = window;
    key.root = DefaultRootWindow(display);
    key.same_screen = True;
    key.keycode = XKeysymToKeycode(display, keysym);
    for (int type : {KeyPress, KeyRelease}) {
      key.type = type;
      XEvent event{};
      event.xkey = key;
      XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }
  }
  XFlush(display);
  XCloseDisplay(display);
  return window != 0;
}
