#include "host/window.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

int32_t screen_width;
int32_t screen_height;
uint32_t screen_flags;
int32_t screen_fullscreen;
int32_t screen_antialias;
SDL_Surface* screen = nullptr;

// The display library's counter starts with its first subsystem, which the
// sound start-up brings up before the script runs; the clock a script sees
// starts with its first window instead.
static bool screen_clock_started;
static uint32_t screen_clock_start;

void vorami_setWindowDefaults() {
  screen_flags = SDL_OPENGL;
  screen_antialias = 0;
  screen_fullscreen = 0;
  screen_width = 640;
  screen_height = 480;
  screen_clock_started = false;
  screen_clock_start = 0;
}

// X11 keeps a window side in 16 bits, and the display library's own size
// check wraps around for sides within 64 pixels of 2^31, handing back a
// surface whose first buffer swap crashes; such sizes never reach it.
static bool vorami_windowSizeFits(int32_t width, int32_t height) {
  const int32_t longestSide = 65535;
  if (width <= longestSide && height <= longestSide) return true;
  SDL_SetError("Window is too large.");
  return false;
}

uint32_t vorami_windowTicks() { return SDL_GetTicks() - screen_clock_start; }

bool vorami_hasWindow() { return screen != nullptr; }

void vorami_swapWindow() {
  if (vorami_hasWindow()) SDL_GL_SwapBuffers();
}

int vorami_luaSize(lua_State* state) {
  screen_width = static_cast<int32_t>(lua_tointeger(state, 1));
  screen_height = static_cast<int32_t>(lua_tointeger(state, 2));
  if (!screen_clock_started) {
    screen_clock_started = true;
    screen_clock_start = SDL_GetTicks();
  }
  if (SDL_Init(SDL_INIT_VIDEO) < 0) {
    std::fprintf(stderr, "Couldn't initialize SDL: \n%s\n", SDL_GetError());
    std::fflush(stderr);
    std::exit(1);
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  if (screen_fullscreen) screen_flags |= SDL_FULLSCREEN;
  if (screen_antialias > 0) {
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, static_cast<int>(std::pow(2.0, screen_antialias + 1)));
  }
  screen = vorami_windowSizeFits(screen_width, screen_height)
               ? SDL_SetVideoMode(screen_width, screen_height, 32, screen_flags)
               : nullptr;
  if (!screen) {
    std::fprintf(stderr, "Unable to set desired video mode: %dX%d %s\n", screen_width, screen_height,
                 SDL_GetError());
    std::fflush(stderr);
    std::exit(1);
  }
  SDL_ShowCursor(SDL_DISABLE);
  glShadeModel(GL_FLAT);
  return 0;
}

int vorami_luaFullScreen(lua_State* state) {
  screen_fullscreen = lua_toboolean(state, 1) ? 1 : 0;
  return 0;
}

int vorami_luaAntialias(lua_State* state) {
  lua_Integer level = lua_tointeger(state, 1);
  if (level >= 0 && level <= 2) screen_antialias = static_cast<int32_t>(level);
  return 0;
}

int vorami_luaWindowTitle(lua_State* state) {
  // A value without text names no title; the one in force stays.
  if (const char* title = lua_tostring(state, 1)) SDL_WM_SetCaption(title, nullptr);
  return 0;
}
