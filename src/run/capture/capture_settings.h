// What a capture is asked to do, read from the command line.
#pragma once
#include <cstdint>
#include <string>

struct CaptureSettings {
  std::string out;  // a folder, or a video file by its ending
  int framesPerSecond = 60;
  double seconds = 0;     // 0: until quit(), at most kCaptureLongestSeconds
  std::string directory;  // the demo's folder; empty for the working one
};

// A capture that names no length stops at ten minutes of demo time.
constexpr int kCaptureLongestSeconds = 600;

// True when the command line asks for a capture rather than a run.
bool vorami_isCaptureCommand(int argc, char* argv[]);
// Reads `vorami --capture OUT [--fps N] [--seconds S] [DIR]`, options in any
// order and also as --fps=N. An OUT whose name has an ending that is no video
// kind must be a folder already. On a mistake returns false with one line
// naming it.
bool vorami_readCaptureCommand(int argc, char* argv[], CaptureSettings& settings, std::string& mistake);
// The frames at the instants k / fps before the length asked for, or before
// the ten-minute stop.
int64_t vorami_captureFrameLimit(const CaptureSettings& settings);

// The kinds of video OUT may name by its ending (in any case).
enum class VideoKind { None, Mp4, Mkv, Webm, Mov, Avi, Gif };
// The video OUT names, or None for a folder.
VideoKind vorami_videoKindOf(const std::string& out);
// True when OUT names a video file to encode rather than a folder.
bool vorami_captureMakesVideo(const CaptureSettings& settings);
