// An empty frame (the background alone) of an 800 x 600 window with each
// renderer (/fixed, /shaders), drawn as the engine opens the window and
// through the display library's own framebuffer, which every window went
// through before: the ratio of the two is what the framebuffer's copy at each
// swap costs. Needs a display (xvfb-run -a).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "ground/window_handle.h"
#include "render/renderer.h"
#include "run/run.h"
#include "script/script_host.h"

namespace {

// Frames of a fresh engine whose window the script opens; the engine stops
// after the frames, so the next benchmark starts the display library's video
// afresh with its own choice.
void runEmptyFrames(benchmark::State& state, const char* renderer) {
  RendererKind kind = RendererKind::Fixed;
  if (!vorami_rendererKindNamed(renderer, kind)) {
    state.SkipWithError("this build has no such renderer");
    return;
  }
  vorami_chooseRenderer(kind);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (!vorami_init()) {
    state.SkipWithError("the engine does not start");
    return;
  }
  luaL_dostring(vorami_scriptHost.lua, "size(800, 600) function draw() background(0.2, 0.3, 0.4, 1) end");
  vorami_render();  // leaves setting-up: the script has no setup
  for (auto _ : state) {
    vorami_render();
    glFinish();
  }
  vorami_end();
  vorami_setWindowSurface(nullptr);
}

void BM_EmptyFrame(benchmark::State& state, const char* renderer) { runEmptyFrames(state, renderer); }
BENCHMARK_CAPTURE(BM_EmptyFrame, fixed, "fixed")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_EmptyFrame, shaders, "shaders")->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frames with the framebuffer asked for, as a user can ask for it.
void BM_EmptyFrameThroughTheLibrarysFramebuffer(benchmark::State& state, const char* renderer) {
  setenv("SDL12COMPAT_OPENGL_SCALING", "1", 1);
  runEmptyFrames(state, renderer);
  unsetenv("SDL12COMPAT_OPENGL_SCALING");
}
BENCHMARK_CAPTURE(BM_EmptyFrameThroughTheLibrarysFramebuffer, fixed, "fixed")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EmptyFrameThroughTheLibrarysFramebuffer, shaders, "shaders")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
