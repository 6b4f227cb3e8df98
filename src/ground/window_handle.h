// The window every topic draws into: its size, its surface and its clock.
#pragma once
#include <SDL.h>

#include <cstdint>

extern int32_t screen_width;
extern int32_t screen_height;
extern SDL_Surface* screen;

// Starts the clock that `vorami_windowTicks` reads; only the first call counts
// until `vorami_resetWindowClock`.
void vorami_startWindowClock();
void vorami_resetWindowClock();
// Milliseconds since the clock started; before that, since the display
// library first started.
uint32_t vorami_windowTicks();
// Where the clock reads its milliseconds: the display library's counter
// unless a run on a clock of its own hands another source (null restores it).
void vorami_setTickSource(uint32_t (*source)());
// True once a video mode has been set, so OpenGL has a context to act on.
bool vorami_hasWindow();
// Shows the back buffer; does nothing before the window exists.
void vorami_swapWindow();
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
