#pragma once
// A demo's window on the test's own X display (own_display.h): finding it by
// title, reading its pixels.
// Include it last: Xlib's macros (None, Bool, Status) clash with other names.
#include <X11/Xlib.h>

#include <functional>
#include <string>

#include "window_pixel.h"

// The window titled `title` anywhere under `under`, or 0.
Window findWindow(Display* display, Window under, const std::string& title);
// The first window under `under` (itself included) whose title passes
// `wanted`, or 0.
Window findWindowWhere(Display* display, Window under, const std::function<bool(const std::string&)>& wanted);
// The title of a window whose title begins with `prefix`, or "" for none.
std::string windowTitleStartingWith(const std::string& prefix);
// Sends a key press and its release (a keysym such as XK_space) to the
// window titled `title`, as the window system would; false when there is no
// such window.
bool pressKey(const std::string& title, KeySym keysym);
