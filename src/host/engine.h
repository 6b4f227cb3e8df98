#pragma once
#include "host/lua_api.h"

// Run states of the frame loop.
enum { STATUS_SETTING_UP = 0, STATUS_DRAWING = 2, STATUS_FINISHED = 3 };

extern int status;

extern "C" int SDL_main(int argc, char* argv[]);
void lastFunction();
int vorami_init();
int vorami_hasFinished();
void vorami_render();
int vorami_end();

int vorami_luaSetupIsDone(lua_State* state);
int vorami_luaQuit(lua_State* state);
int vorami_luaSwapBuffers(lua_State* state);
