// What a capture is asked to do, read from the command line.
#pragma once
#include <cstdint>
#include <string>

#include "run/capture/capture_kind.h"

struct CaptureSettings {
  std::string out;                         // a folder, or a video file by its ending
  CaptureKind kind = CaptureKind::Frames;  // what OUT's ending names
  int framesPerSecond = 60;
  double seconds = 0;     // 0: until quit(), at most kCaptureLongestSeconds
  std::string directory;  // the demo's folder; empty for the working one
  // The progress line on a terminal and the summary at the end; a run whose
  // standard error is the demo's own record (the browser's report) has none.
  bool tellsProgress = true;
};

// A capture that names no length stops at ten minutes of demo time.
constexpr int kCaptureLongestSeconds = 600;

// True when the command line asks for a capture rather than a run.
bool vorami_isCaptureCommand(int argc, char* argv[]);
// Reads `vorami --capture OUT [--fps N] [--seconds S] [DIR]`, options in any
// order and also as --fps=N. An OUT whose name has an ending that is no video
// kind must be a folder already. On a mistake returns false with one line
// naming it. Sets the kind OUT names.
bool vorami_readCaptureCommand(int argc, char* argv[], CaptureSettings& settings, std::string& mistake);
