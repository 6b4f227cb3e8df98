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

// Asks the frame loop to end the run as a window-system quit request does.
// Safe from any thread: without a window, whose event queue takes the quit
// event, the request waits for the next event poll.
void vorami_postQuitRequest();

int vorami_luaSetupIsDone(lua_State* state);
int vorami_luaQuit(lua_State* state);
int vorami_luaSwapBuffers(lua_State* state);
