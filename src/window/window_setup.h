// Window set-up: size, full screen, antialiasing, title and the opening.
#pragma once
#include <cstdint>

#include "ground/script_function.h"

// What the next size asks for, and whether the script named a title; the
// size and the surface are in the window handle.
struct WindowSettings {
  uint32_t videoFlags;  // SDL_OPENGL, and SDL_FULLSCREEN for good once a size used it
  bool fullscreen;      // asked for by the next size
  int32_t antialias;    // the level the next size asks for, 0 to 2
  bool titleSet;        // since the start or the last vorami_forgetWindowTitle
};

const WindowSettings& vorami_windowSettings();
// Sets the settings and the window handle back to their start-up values.
void vorami_resetWindowState();
// Opens the window at the given size with the settings in force; on failure
// writes the display library's reason and ends the process with status 1.
void vorami_openWindow(int32_t width, int32_t height);
void vorami_setFullscreen(bool on);
// Levels 0 to 2; any other level leaves the one in force.
void vorami_setAntialias(int64_t level);
void vorami_setWindowTitle(const char* title);
bool vorami_windowTitleIsSet();
// Leaves the title shown as it is.
void vorami_forgetWindowTitle();

extern const ScriptTopic vorami_windowTopic;
