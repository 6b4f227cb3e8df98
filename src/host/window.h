#pragma once
#include <SDL.h>
#include <cstdint>
#include "host/lua_api.h"

extern int32_t screen_width;
extern int32_t screen_height;
extern uint32_t screen_flags;
extern int32_t screen_fullscreen;
extern int32_t screen_antialias;
extern SDL_Surface* screen;

void vorami_setWindowDefaults();
// Milliseconds since the first `size` call; before it, since the display
// library first started.
uint32_t vorami_windowTicks();
// True once a video mode has been set, so OpenGL has a context to act on.
bool vorami_hasWindow();
// Shows the back buffer; does nothing before the window exists.
void vorami_swapWindow();

int vorami_luaSize(lua_State* state);
int vorami_luaFullScreen(lua_State* state);
int vorami_luaAntialias(lua_State* state);
int vorami_luaWindowTitle(lua_State* state);
