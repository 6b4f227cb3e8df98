// The window every topic draws into: its size, its surface and its clock.
#include "ground/window_handle.h"

#include <cstdio>
#include <cstdlib>

#if defined(VORAMI_X11)
#include <X11/Xlib.h>

#include <csignal>
#endif

namespace {

constexpr WindowHandle kHandleAtStart = {640, 480, nullptr, false, 0};

// The display library's counter starts with its first subsystem, which the
// sound start-up brings up before the script runs; the clock a script sees
// starts with its first window instead.
WindowHandle window = kHandleAtStart;

// What the run hooks onto the window once; no reset touches them.
struct WindowHooks {
  uint32_t (*tickSource)() = SDL_GetTicks;
  void (*swapWatcher)() = nullptr;
  void (*drawingFinisher)() = nullptr;
};

WindowHooks hooks;

// Counts the windows that came where there was none; no reset touches it.
uint32_t contexts_made = 0;

#if defined(VORAMI_X11)
int displayLost(Display*) {
  std::fflush(stdout);
  std::fputs("vorami: the connection to the display was lost\n", stderr);
  std::fflush(stderr);
  std::_Exit(1);
}
#endif

}  // namespace

const WindowHandle& vorami_windowHandle() { return window; }

void vorami_setWindowSize(int32_t width, int32_t height) {
  window.width = width;
  window.height = height;
}

void vorami_setWindowSurface(SDL_Surface* surface) {
  if (surface && !window.surface) ++contexts_made;
  window.surface = surface;
}

void vorami_resetWindowHandle() { window = kHandleAtStart; }

void vorami_startWindowClock() {
  if (window.clockStarted) return;
  window.clockStarted = true;
  window.clockStart = hooks.tickSource();
}

uint32_t vorami_windowTicks() { return hooks.tickSource() - window.clockStart; }

void vorami_setTickSource(uint32_t (*source)()) { hooks.tickSource = source ? source : SDL_GetTicks; }

bool vorami_hasWindow() { return window.surface != nullptr; }

uint32_t vorami_windowContext() { return contexts_made; }

void vorami_prepareSwap() {
  if (hooks.drawingFinisher) hooks.drawingFinisher();
  if (hooks.swapWatcher) hooks.swapWatcher();
}

void vorami_endRunWhenDisplayIsLost() {
#if defined(VORAMI_X11)
  XSetIOErrorHandler(displayLost);
  // A write to a display whose connection has gone would otherwise end the
  // process by SIGPIPE before the library sees the error and calls the
  // handler; ignored, the write fails and the handler ends the run.
  signal(SIGPIPE, SIG_IGN);
#endif
}

void vorami_setDrawingFinisher(void (*finisher)()) { hooks.drawingFinisher = finisher; }

void vorami_setSwapWatcher(void (*watcher)()) { hooks.swapWatcher = watcher; }
