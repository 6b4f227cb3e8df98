// The capture's run: the demo on the stepped clock, each frame's picture and sound written out.
#include "run/capture/capture_run.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ground/window_handle.h"
#include "run/capture/capture_session.h"
#include "run/capture/context_check.h"
#include "run/run.h"
#include "run_control/run_clock.h"
#include "script/script_host.h"

namespace {

// The capture in progress; the exit handler and the swap watcher reach it here.
std::unique_ptr<CaptureSession> capture;

void captureSwap() { capture->pictureSwapped(); }

// An exit from inside the run (a Lua error, a window that cannot be made)
// still leaves finished files; the engine's shut-down runs after this.
void finishCaptureAtExit() { capture->finish("an error"); }

// The plain frames, each written once it ends, with the clock stepped to
// the next frame's instant in between.
class CaptureRun final : public RunPolicy {
 public:
  CaptureRun(const CaptureSettings& settings, const char* shownOut, CaptureWritersOpener open)
      : settings_(settings), shown_out_(shownOut), open_(open) {}

  bool prepare(int& exitStatus) override {
    // Without a picture to read, every frame would be black; nothing is
    // written and the demo does not run.
    std::string mistake;
    if (!vorami_captureCanReadPictures(mistake)) {
      std::fprintf(stderr, "vorami: cannot capture: %s\n", mistake.c_str());
      std::fflush(stderr);
      exitStatus = 1;
      return false;
    }
    capture = std::make_unique<CaptureSession>(settings_, shown_out_);
    if (!capture->open(open_, mistake)) {
      std::fprintf(stderr, "vorami: %s\n", mistake.c_str());
      std::fflush(stderr);
      exitStatus = 2;
      return false;
    }
    // A swap that waits for the display's refresh would hold the capture to
    // real time; the display library keeps this for the window to come. (A
    // browser's swap never waits, and its display library has no such
    // attribute.)
#ifndef __EMSCRIPTEN__
    SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, 0);
#endif
    return true;
  }

  void beforeStartUp() override {
    std::atexit(finishCaptureAtExit);
    vorami_useSteppedClock(settings_.framesPerSecond, capture.get());
    vorami_setSwapWatcher(captureSwap);
  }

  bool loadDemo(int&) override {
    // NOLINTBEGIN(concurrency-mt-unsafe): only the main thread ends the run
    bool raised = false;
    if (!vorami_runScript("demo.lua", &raised)) std::exit(-1);
    // A plain run starts its frames anyway; a capture of a demo that never
    // ran whole would record something the demo does not show.
    if (raised) std::exit(1);
    // NOLINTEND(concurrency-mt-unsafe)
    return true;
  }

  bool goesOn() override { return RunPolicy::goesOn() && !capture->stopped(); }

  void frameEnded() override {
    capture->frameEnded();
    if (goesOn()) vorami_stepClock();
  }

  int finish() override { return capture->finish(); }

 private:
  CaptureSettings settings_;
  const char* shown_out_;
  CaptureWritersOpener open_;
};

// The capture a platform's own loop steps.
std::unique_ptr<CaptureRun> stepped_run;

}  // namespace

int vorami_captureMain(const CaptureSettings& settings, const char* shownOut, CaptureWritersOpener open) {
  CaptureRun run(settings, shownOut, open);
  return vorami_run(run);
}

bool vorami_startCapture(const CaptureSettings& settings, const char* shownOut, CaptureWritersOpener open,
                         int& exitStatus) {
  stepped_run = std::make_unique<CaptureRun>(settings, shownOut, open);
  return vorami_startRun(*stepped_run, exitStatus);
}

bool vorami_captureStep(int& exitStatus) {
  if (stepped_run->goesOn()) {
    vorami_stepFrame(*stepped_run);
    return true;
  }
  exitStatus = stepped_run->finish();
  return false;
}
