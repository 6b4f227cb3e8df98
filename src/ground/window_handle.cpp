// The window every topic draws into: its size, its surface and its clock.
#include "ground/window_handle.h"

int32_t screen_width;
int32_t screen_height;
SDL_Surface* screen = nullptr;

namespace {

// The display library's counter starts with its first subsystem, which the
// sound start-up brings up before the script runs; the clock a script sees
// starts with its first window instead.
bool screen_clock_started;
uint32_t screen_clock_start;

}  // namespace

void vorami_startWindowClock() {
  if (screen_clock_started) return;
  screen_clock_started = true;
  screen_clock_start = SDL_GetTicks();
}

void vorami_resetWindowClock() {
  screen_clock_started = false;
  screen_clock_start = 0;
}

uint32_t vorami_windowTicks() { return SDL_GetTicks() - screen_clock_start; }

bool vorami_hasWindow() { return screen != nullptr; }

void vorami_swapWindow() {
  if (vorami_hasWindow()) SDL_GL_SwapBuffers();
}
