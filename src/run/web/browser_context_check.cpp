// The capture's context check in the browser: nothing to try before the run.
#include "run/capture/context_check.h"

// On the desktop the check makes a window of its own and closes it again,
// which gives the demo's window a new context. A browser keeps the canvas's
// one WebGL context (emscripten's display library ignores a quit), so a
// window made here would leave its size in the demo's viewport; and WebGL
// reads back whatever a canvas shows, which the read at every swap checks.
bool vorami_captureCanReadPictures(std::string&) { return true; }
