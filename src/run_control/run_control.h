// Run control: the run status and the script functions that steer the run.
#pragma once
#include <string>

#include "ground/script_function.h"

// Run states of the frame loop.
enum { STATUS_SETTING_UP = 0, STATUS_DRAWING = 2, STATUS_FINISHED = 3 };

// What run control holds for the run.
struct RunState {
  // The run state, one of the three above.
  int status = STATUS_SETTING_UP;
  // A live run leaves out the pause of setupIsDone.
  bool setupPauseSkipped = false;
};

extern RunState vorami_runState;

// Sets the run state back to set-up for a script that starts, as at
// start-up; whether set-up pauses is the run's and stays.
void vorami_resetRunState();

// Ends set-up: pauses three seconds of run time (frames, drawing and events
// stand still; music plays on), then the run draws.
void vorami_finishSetup();
// Leaves the pause out of vorami_finishSetup (a live run), or puts it back.
void vorami_skipSetupPause(bool skip);
// Ends the run after the frame in progress.
void vorami_finishRun();
// Writes "trace: " and the text as one line on standard error.
void vorami_trace(const std::string& text);

extern const ScriptTopic vorami_runControlTopic;
