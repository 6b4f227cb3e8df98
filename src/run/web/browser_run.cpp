// The runs in the browser: the plain run and the report run, one frame on each turn of the browser's loop.
#include "run/web/browser_run.h"

#include <emscripten/emscripten.h>

#include <cstdlib>

#include "run/capture/capture_run.h"
#include "run/capture/capture_settings.h"
#include "run/run.h"
#include "run/web/report_writer.h"
#include "run_control/run_clock.h"

namespace {

RunPolicy plain_run;
CaptureSettings report_settings;

// The end of a run, as the desktop's shell ends it: the exit runs the
// shut-down, and the page learns the status (the engine's pre-js).
[[noreturn]] void endRun(int status) {
  emscripten_cancel_main_loop();
  std::exit(status);  // NOLINT(concurrency-mt-unsafe): the browser has one thread
}

void stepPlainFrame() {
  if (!plain_run.goesOn()) endRun(plain_run.finish());
  vorami_stepFrame(plain_run);
}

void stepReportFrame() {
  int status = 0;
  if (!vorami_captureStep(status)) endRun(status);
}

}  // namespace

void vorami_runInBrowser() {
  // The browser's loop must never sleep: the three seconds after set-up are
  // frames held instead.
  vorami_holdPauses();
  int status = 0;
  if (!vorami_startRun(plain_run, status)) endRun(status);
  emscripten_set_main_loop(stepPlainFrame, 0, false);
  emscripten_exit_with_live_runtime();
}

void vorami_reportInBrowser(int framesPerSecond, int64_t frames) {
  report_settings.out = "report";
  report_settings.framesPerSecond = framesPerSecond;
  report_settings.seconds = double(frames) / framesPerSecond;
  report_settings.tellsProgress = false;
  int status = 0;
  if (!vorami_startCapture(report_settings, "the report", vorami_openReportWriters, status)) endRun(status);
  emscripten_set_main_loop(stepReportFrame, 0, false);
  // Nothing waits for the screen: the next frame follows as soon as the
  // browser has had its turn.
  emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
  emscripten_exit_with_live_runtime();
}
