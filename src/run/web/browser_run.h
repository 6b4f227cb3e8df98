// The runs in the browser: the plain run and the report run, one frame on each turn of the browser's loop.
#pragma once
#include <cstdint>

// The demo in the working folder, a frame on each of the browser's animation
// frames, the set-up pause held rather than slept; returns to the browser at
// once. The run's end (quit(), Escape, an error) exits with its status.
void vorami_runInBrowser();
// The demo on the stepped clock of a capture at `framesPerSecond`, for
// `frames` frames or until quit(), its sound mixed and not played; at the end
// the page's Module.voramiReport receives the frames, the last picture and the
// sound. Frames follow one another as fast as the browser lets them.
void vorami_reportInBrowser(int framesPerSecond, int64_t frames);
