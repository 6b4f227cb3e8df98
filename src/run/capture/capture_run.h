// The capture's run: the demo on the stepped clock, each frame's picture and sound written out.
#pragma once

struct CaptureSettings;
// The entry of a capture: runs the demo in the working directory on the
// stepped clock and writes its frames and sound as `settings` say (`shownOut`
// is OUT as the user wrote it). Returns the exit status; an OpenGL context
// whose pictures cannot be read back is one line and status 1, a mistake in
// the output one line and status 2, both before any frame runs.
int vorami_captureMain(const CaptureSettings& settings, const char* shownOut);
