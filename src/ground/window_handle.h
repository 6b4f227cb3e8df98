// The window every topic draws into: its size, its surface and its clock.
#pragma once
#include <SDL.h>

#include <cstdint>

// The window as every topic sees it.
struct WindowHandle {
  // As last given to size (before anything can fail); 640 x 480 before.
  int32_t width;
  int32_t height;
  // The surface of the last size that worked; null before.
  SDL_Surface* surface;
  // The display library's count when the first window came.
  bool clockStarted;
  uint32_t clockStart;
};

const WindowHandle& vorami_windowHandle();
void vorami_setWindowSize(int32_t width, int32_t height);
void vorami_setWindowSurface(SDL_Surface* surface);
// Sets the handle back to its start-up values: 640 x 480, no surface, the
// clock not started. The window itself is left to the display library.
void vorami_resetWindowHandle();

// Starts the clock that `vorami_windowTicks` reads; only the first call counts
// until `vorami_resetWindowHandle`.
void vorami_startWindowClock();
// Milliseconds since the clock started; before that, since the display
// library first started.
uint32_t vorami_windowTicks();
// Where the clock reads its milliseconds: the display library's counter
// unless a run on a clock of its own hands another source (null restores it).
void vorami_setTickSource(uint32_t (*source)());
// True once a video mode has been set, so OpenGL has a context to act on.
bool vorami_hasWindow();
// Which OpenGL context the window has: a new number whenever a window comes
// where there was none, as after the engine was ended and started again in
// the same process. A size call keeps the context (the display library makes
// the mode again around it), so objects an earlier context held are in a
// later one only when the number is the same.
uint32_t vorami_windowContext();
// What comes before the back buffer is shown (the renderer's swap): the
// drawing finisher, then the swap watcher.
void vorami_prepareSwap();
// Ends the process when the connection to the display is lost (the X server
// went away): a clear message on standard error and exit status 1 at once.
// The exit handlers are skipped, as shutting the display library down would
// wait for ever on the dead connection.
void vorami_endRunWhenDisplayIsLost();

// Called with every swap first, so drawing still held back reaches the back
// buffer before anything reads or shows it (null for none).
void vorami_setDrawingFinisher(void (*finisher)());

// Called with every swap just before the back buffer is shown, while it still
// holds the picture (null for none).
void vorami_setSwapWatcher(void (*watcher)());
