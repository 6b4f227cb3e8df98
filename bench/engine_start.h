// The engine started inside a benchmark as the program starts it, with the renderer a benchmark names.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "ground/window_handle.h"
#include "render/renderer.h"
#include "run/run.h"

// Starts the engine with the renderer named "fixed" or "shaders", unless it
// runs with that one already. A renderer is chosen before the window, so the
// engine in another one's run is shut down first and started afresh: the
// benchmarks of each renderer run in turn in one process. True when this
// call started it; false when it ran already, or (the benchmark skipped with
// the reason) when the build has no such renderer.
inline bool vorami_benchStartEngine(benchmark::State& state, const char* renderer) {
  static std::string running;
  if (running == renderer) return false;
  RendererKind kind = RendererKind::Fixed;
  if (!vorami_rendererKindNamed(renderer, kind)) {
    state.SkipWithError((std::string("this build has no renderer ") + renderer).c_str());
    return false;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (running.empty()) {
    // Shut down as the program does, before the static objects go.
    std::atexit(lastFunction);
  } else {
    vorami_end();
    vorami_setWindowSurface(nullptr);
  }
  vorami_chooseRenderer(kind);
  vorami_init();
  running = renderer;
  return true;
}
