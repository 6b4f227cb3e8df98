// The frame loop: the entry, start-up, one frame at a time, and shut-down.
#pragma once

extern "C" int SDL_main(int argc, char* argv[]);
void lastFunction();
int vorami_init();
int vorami_hasFinished();
void vorami_render();
union SDL_Event;
// Handles at most one window event as a frame does (releasing Escape or a
// quit request ends the run); the event, if any, also goes to `listener`
// when one is given. False when there was none.
bool vorami_handleOneEvent(void (*listener)(const SDL_Event& event));
int vorami_end();

// Asks the frame loop to end the run as a window-system quit request does.
// Safe from any thread: without a window, whose event queue takes the quit
// event, the request waits for the next event poll.
void vorami_postQuitRequest();

struct CaptureSettings;
// The entry of a capture: runs the demo in the working directory on the
// stepped clock and writes its frames and sound as `settings` say (`shownOut`
// is OUT as the user wrote it). Returns the exit status; an OpenGL context
// whose pictures cannot be read back is one line and status 1, a mistake in
// the output one line and status 2, both before any frame runs.
int vorami_captureMain(const CaptureSettings& settings, const char* shownOut);
