// The frame loop: the entry, start-up, one frame at a time, and shut-down.
#include "host/frame_loop.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "capture/capture_session.h"
#include "capture/context_check.h"
#include "drawing/style_state.h"
#include "drawing/vertex_batch.h"
#include "ground/window_handle.h"
#include "host/run_clock.h"
#include "host/run_control.h"
#include "host/script_host.h"
#include "music/fft_data.h"
#include "music/playback.h"
#include "view/projection.h"
#include "window/window_setup.h"

// Quit requests that found no event queue to go to.
static std::atomic<int> pending_quit_requests{0};
// The capture in progress, if the run is one.
static std::unique_ptr<CaptureSession> capture;

extern "C" int SDL_main(int, char*[]) {
  std::atexit(lastFunction);
  if (!vorami_init()) std::exit(-1);
  if (!vorami_runScript("demo.lua")) std::exit(-1);
  while (!vorami_hasFinished()) vorami_render();
  return 0;
}

void lastFunction() { vorami_end(); }

namespace {

void captureSwap() { capture->pictureSwapped(); }

// An exit from inside the run (a Lua error, a window that cannot be made)
// still leaves finished files; the engine's shut-down runs after this.
void finishCaptureAtExit() { capture->finish("an error"); }

}  // namespace

int vorami_captureMain(const CaptureSettings& settings, const char* shownOut) {
  // Without a picture to read, every frame would be black; nothing is
  // written and the demo does not run.
  std::string mistake;
  if (!vorami_captureCanReadPictures(mistake)) {
    std::fprintf(stderr, "vorami: cannot capture: %s\n", mistake.c_str());
    std::fflush(stderr);
    return 1;
  }
  capture = std::make_unique<CaptureSession>(settings, shownOut);
  if (!capture->open(mistake)) {
    std::fprintf(stderr, "vorami: %s\n", mistake.c_str());
    std::fflush(stderr);
    return 2;
  }
  // A swap that waits for the display's refresh would hold the capture to
  // real time; the display library keeps this for the window to come.
  SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, 0);
  std::atexit(lastFunction);
  std::atexit(finishCaptureAtExit);
  vorami_useSteppedClock(settings.framesPerSecond, capture.get());
  vorami_setSwapWatcher(captureSwap);
  if (!vorami_init()) std::exit(-1);
  bool raised = false;
  if (!vorami_runScript("demo.lua", &raised)) std::exit(-1);
  // A normal run starts its frames anyway; a capture of a demo that never
  // ran whole would record something the demo does not show.
  if (raised) std::exit(1);
  while (!vorami_hasFinished() && !capture->stopped()) {
    vorami_render();
    capture->frameEnded();
    if (vorami_hasFinished() || capture->stopped()) break;
    vorami_stepClock();
  }
  return capture->finish();
}

int vorami_init() {
  status = STATUS_SETTING_UP;
  vorami_endRunWhenDisplayIsLost();
  vorami_openScriptState();
  vorami_resetWindowState();
  vorami_resetViewState();
  vorami_resetStyleState();
  if (!(vorami_clockIsStepped() ? vorami_startPulledSound() : vorami_startSound())) {
    if (!vorami_clockIsStepped()) {
      std::fputs("vorami: no audio output; to run without a sound card, set SDL_AUDIODRIVER=dummy\n", stderr);
      std::fflush(stderr);
    }
    return 0;
  }
  vorami_startSpectrum();
  vorami_registerFunctions(L);
  return 1;
}

int vorami_hasFinished() { return status == STATUS_FINISHED ? 1 : 0; }

namespace {

// Fetches a global and leaves it on the stack when it is a function;
// anything else is popped again so the stack stays balanced.
bool pushGlobalFunction(const char* name) {
  lua_getfield(L, LUA_GLOBALSINDEX, name);
  if (lua_type(L, -1) == LUA_TFUNCTION) return true;
  lua_pop(L, 1);
  return false;
}

}  // namespace

bool vorami_handleOneEvent(void (*listener)(const SDL_Event& event)) {
  SDL_Event event;
  if (!SDL_PollEvent(&event)) {
    if (pending_quit_requests.load() > 0) {
      pending_quit_requests--;
      status = STATUS_FINISHED;
    }
    return false;
  }
  if (event.type == SDL_KEYUP && event.key.keysym.sym == SDLK_ESCAPE) status = STATUS_FINISHED;
  if (event.type == SDL_QUIT) status = STATUS_FINISHED;
  if (listener) listener(event);
  return true;
}

void vorami_render() {
  if (status == STATUS_SETTING_UP) {
    if (pushGlobalFunction("setup"))
      lua_call(L, 0, 0);
    else
      status = STATUS_DRAWING;
  }
  if (status == STATUS_DRAWING && pushGlobalFunction("draw")) {
    lua_pushnumber(L, static_cast<lua_Number>(vorami_windowTicks()));
    lua_call(L, 1, 0);
  }
  vorami_swapWindow();
  vorami_handleOneEvent(nullptr);
}

int vorami_end() {
  vorami_gfxFlush();
  vorami_releaseMusic();
  if (L) {
    lua_close(L);
    L = nullptr;
  }
  SDL_Quit();
  return 1;
}

void vorami_postQuitRequest() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  if (SDL_PushEvent(&event) != 0) pending_quit_requests++;
}
