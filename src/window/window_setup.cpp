// Window set-up: size, full screen, antialiasing, title and the opening.
#include "window/window_setup.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "drawing/vertex_batch.h"
#include "ground/lua_api.h"
#include "ground/video_start.h"
#include "ground/window_handle.h"
#include "render/renderer.h"

namespace {

constexpr WindowSettings kSettingsAtStart = {SDL_OPENGL, false, 0, false};

WindowSettings settings = kSettingsAtStart;

// X11 keeps a window side in 16 bits, and the display library's own size
// check wraps around for sides within 64 pixels of 2^31, handing back a
// surface whose first buffer swap crashes; such sizes never reach it.
bool windowSizeFits(int32_t width, int32_t height) {
  const int32_t longestSide = 65535;
  if (width <= longestSide && height <= longestSide) return true;
  SDL_SetError("Window is too large.");
  return false;
}

}  // namespace

const WindowSettings& vorami_windowSettings() { return settings; }

void vorami_resetWindowState() {
  settings = kSettingsAtStart;
  vorami_resetWindowHandle();
}

void vorami_openWindow(int32_t width, int32_t height) {
  // Whatever was drawn held back belongs to the window before this one.
  vorami_gfxFlush();
  vorami_setWindowSize(width, height);
  vorami_startWindowClock();
  if (settings.fullscreen) settings.videoFlags |= SDL_FULLSCREEN;
  if (!vorami_startVideo({width, height, (settings.videoFlags & SDL_FULLSCREEN) != 0, settings.antialias > 0})) {
    std::fprintf(stderr, "Couldn't initialize SDL: \n%s\n", SDL_GetError());
    std::fflush(stderr);
    std::exit(1);  // NOLINT(concurrency-mt-unsafe): only the main thread ends the run
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  if (settings.antialias > 0) {
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, static_cast<int>(std::pow(2.0, settings.antialias + 1)));
  }
  vorami_setWindowSurface(windowSizeFits(width, height) ? SDL_SetVideoMode(width, height, 32, settings.videoFlags)
                                                        : nullptr);
  if (!vorami_hasWindow()) {
    std::fprintf(stderr, "Unable to set desired video mode: %dX%d %s\n", width, height, SDL_GetError());
    std::fflush(stderr);
    std::exit(1);  // NOLINT(concurrency-mt-unsafe): only the main thread ends the run
  }
  SDL_ShowCursor(SDL_DISABLE);
  vorami_renderer().windowMade(width, height);
  vorami_renderer().setShading(Shading::Flat);
}

void vorami_setFullscreen(bool on) { settings.fullscreen = on; }

void vorami_setAntialias(int64_t level) {
  if (level >= 0 && level <= 2) settings.antialias = static_cast<int32_t>(level);
}

void vorami_setWindowTitle(const char* title) {
  SDL_WM_SetCaption(title, nullptr);
  settings.titleSet = true;
}

bool vorami_windowTitleIsSet() { return settings.titleSet; }

void vorami_forgetWindowTitle() { settings.titleSet = false; }

namespace {

int vorami_luaSize(lua_State* state) {
  vorami_openWindow(static_cast<int32_t>(lua_tointeger(state, 1)), static_cast<int32_t>(lua_tointeger(state, 2)));
  return 0;
}

int vorami_luaFullScreen(lua_State* state) {
  vorami_setFullscreen(lua_toboolean(state, 1) != 0);
  return 0;
}

int vorami_luaAntialias(lua_State* state) {
  vorami_setAntialias(lua_tointeger(state, 1));
  return 0;
}

int vorami_luaWindowTitle(lua_State* state) {
  // A value without text names no title; the one in force stays.
  if (const char* title = lua_tostring(state, 1)) vorami_setWindowTitle(title);
  return 0;
}

const ScriptFunction windowFunctions[] = {
    {16, "antialias", vorami_luaAntialias},
    {17, "fullscreen", vorami_luaFullScreen},
    {18, "size", vorami_luaSize},
    {19, "windowTitle", vorami_luaWindowTitle},
};

}  // namespace

const ScriptTopic vorami_windowTopic = vorami_topic(windowFunctions);
