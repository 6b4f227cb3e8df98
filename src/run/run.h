// The run: one frame step (setup or draw, the swap, events) and the start-up, frames and shut-down around it.
#pragma once
#include <cstdint>

union SDL_Event;

// A way of running: what a capture or a live run adds around the one frame
// step and the one start-up. The defaults are the plain run's; a platform
// whose own loop calls us once a frame calls vorami_stepFrame with its
// policy instead of vorami_run's loop.
class RunPolicy {
 public:
  virtual ~RunPolicy() = default;

  // Before the shut-down is registered: false refuses the run with
  // `exitStatus`, before anything has started.
  virtual bool prepare(int& exitStatus);
  // Once the shut-down is registered, before start-up.
  virtual void beforeStartUp() {}
  // After start-up: runs demo.lua once. False ends the run with `exitStatus`
  // before any frame. The plain run exits with -1 when the file cannot be
  // loaded and starts its frames after an error in the main chunk.
  virtual bool loadDemo(int& exitStatus);
  // Tested before every frame: true until the run has finished.
  virtual bool goesOn();
  // After the last frame: the exit status.
  virtual int finish() { return 0; }

  // The frame step's hooks, in the order it calls them.
  virtual void frameBegins() {}
  // False leaves setup and draw out of this frame.
  virtual bool scriptRuns() { return true; }
  // Calls the function on the Lua stack with its `arguments` on top of it;
  // false when it failed, which ends the script's part of the frame. The
  // plain call is unprotected: an error takes Lua's panic path.
  virtual bool callScript(int arguments);
  // `setup` has returned.
  virtual void setupReturned() {}
  // The run draws this frame: before `draw` is looked up.
  virtual void drawStarts() {}
  // What `draw` receives: the window clock's milliseconds.
  virtual uint32_t drawClock();
  // The drawing part of the frame is done (with or without a `draw`).
  virtual void drawReturned() {}
  virtual void beforeSwap() {}
  // After the swap: handles at most one event.
  virtual void takeEvents();
  virtual void frameEnded() {}
};

// The entry of the plain run: the demo in the working directory until it
// ends; 0 then (failures exit the process from inside).
extern "C" int SDL_main(int argc, char* argv[]);
// Runs the demo in the working directory the way `policy` says: starts the
// run (below) and steps frames while the policy goes on. Returns the exit
// status.
int vorami_run(RunPolicy& policy);
// The run up to its first frame: registers the shut-down, starts up and
// loads the demo. False, with the exit status, when the run ends before any
// frame. A platform whose own loop calls the frame step starts with this.
bool vorami_startRun(RunPolicy& policy, int& exitStatus);
// One frame: the script's setup or draw, the buffer swap and the events,
// with `policy`'s hooks around them.
void vorami_stepFrame(RunPolicy& policy);
// One frame of the plain run.
void vorami_render();

void lastFunction();
int vorami_init();
int vorami_hasFinished();
// Handles at most one window event as a frame does (releasing Escape or a
// quit request ends the run); the event, if any, also goes to `listener`
// when one is given. False when there was none.
bool vorami_handleOneEvent(void (*listener)(const SDL_Event& event));
int vorami_end();

// Asks the run to end as a window-system quit request does. Safe from any
// thread: without a window, whose event queue takes the quit event, the
// request waits for the next event poll.
void vorami_postQuitRequest();
