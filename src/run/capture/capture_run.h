// The capture's run: the demo on the stepped clock, each frame's picture and sound written out.
#pragma once

#include "run/capture/capture_writer.h"

struct CaptureSettings;
// The entry of a capture: runs the demo in the working directory on the
// stepped clock and writes its frames and sound as `settings` say, through
// the writers `open` makes (`shownOut` is OUT as the user wrote it). Returns
// the exit status; an OpenGL context whose pictures cannot be read back is
// one line and status 1, a mistake in the output one line and status 2, both
// before any frame runs.
int vorami_captureMain(const CaptureSettings& settings, const char* shownOut, CaptureWritersOpener open);
// The same up to its first frame, for a platform whose own loop steps the
// frames (the browser): false with the exit status when the run ends before
// any frame; then vorami_captureStep for every frame.
bool vorami_startCapture(const CaptureSettings& settings, const char* shownOut, CaptureWritersOpener open,
                         int& exitStatus);
// One frame of the capture started; false once it has finished, with its
// exit status.
bool vorami_captureStep(int& exitStatus);
