// The window every topic draws into: its size, its surface and its clock.
#include "ground/window_handle.h"

#include <cstdio>
#include <cstdlib>

#if defined(VORAMI_X11)
#include <X11/Xlib.h>
#endif

int32_t screen_width;
int32_t screen_height;
SDL_Surface* screen = nullptr;

namespace {

// The display library's counter starts with its first subsystem, which the
// sound start-up brings up before the script runs; the clock a script sees
// starts with its first window instead.
bool screen_clock_started;
uint32_t screen_clock_start;
uint32_t (*tick_source)() = SDL_GetTicks;
void (*swap_watcher)() = nullptr;
void (*drawing_finisher)() = nullptr;

#if defined(VORAMI_X11)
int displayLost(Display*) {
  std::fflush(stdout);
  std::fputs("vorami: the connection to the display was lost\n", stderr);
  std::fflush(stderr);
  std::_Exit(1);
}
#endif

}  // namespace

void vorami_startWindowClock() {
  if (screen_clock_started) return;
  screen_clock_started = true;
  screen_clock_start = tick_source();
}

void vorami_resetWindowClock() {
  screen_clock_started = false;
  screen_clock_start = 0;
}

uint32_t vorami_windowTicks() { return tick_source() - screen_clock_start; }

void vorami_setTickSource(uint32_t (*source)()) { tick_source = source ? source : SDL_GetTicks; }

bool vorami_hasWindow() { return screen != nullptr; }

void vorami_swapWindow() {
  if (!vorami_hasWindow()) return;
  if (drawing_finisher) drawing_finisher();
  if (swap_watcher) swap_watcher();
  SDL_GL_SwapBuffers();
}

void vorami_endRunWhenDisplayIsLost() {
#if defined(VORAMI_X11)
  XSetIOErrorHandler(displayLost);
#endif
}

void vorami_setDrawingFinisher(void (*finisher)()) { drawing_finisher = finisher; }

void vorami_setSwapWatcher(void (*watcher)()) { swap_watcher = watcher; }
