// Window set-up: size, full screen, antialiasing, title and the opening.
#pragma once
#include <cstdint>

#include "ground/script_function.h"

extern uint32_t screen_flags;
extern int32_t screen_fullscreen;
extern int32_t screen_antialias;

void vorami_setWindowDefaults();
// Opens the window at the given size with the settings in force; on failure
// writes the display library's reason and ends the process with status 1.
void vorami_openWindow(int32_t width, int32_t height);
void vorami_setFullscreen(bool on);
// Levels 0 to 2; any other level leaves the one in force.
void vorami_setAntialias(int64_t level);
void vorami_setWindowTitle(const char* title);
// Whether the title was set through vorami_setWindowTitle since the start or
// the last vorami_forgetWindowTitle, which leaves the title shown as it is.
bool vorami_windowTitleIsSet();
void vorami_forgetWindowTitle();

extern const ScriptTopic vorami_windowTopic;
