// The engine started inside a benchmark as the program starts it, once a process.
#pragma once
#include <cstdlib>

#include "run/run.h"

// True for the call that started it; later calls do nothing and give false.
inline bool vorami_benchStartEngine() {
  static bool started = false;
  if (started) return false;
  started = true;
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // Shut down as the program does, before the static objects go.
  std::atexit(lastFunction);
  vorami_init();
  return true;
}
