// The one shape of every writer of a capture: a picture, a stretch of sound, the end.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "run/capture/capture_kind.h"
#include "run/capture/captured_picture.h"

// Where a capture writes, as its writers are made for it.
struct CaptureOutput {
  std::string path;   // OUT made absolute
  std::string shown;  // OUT as the user wrote it, for messages
  CaptureKind kind = CaptureKind::Frames;
  int framesPerSecond = 60;
};

class CaptureWriter {
 public:
  virtual ~CaptureWriter() = default;

  // The next frame's picture. A frame showing the same picture as the one
  // before (held in a pause, black before the window) brings the same
  // pointer. False with the line that says why once it cannot be written.
  virtual bool picture(std::shared_ptr<const CapturedPicture> picture, std::string& failure) = 0;
  // The 44100 Hz 16-bit stereo sound that follows the pictures so far.
  virtual bool sound(const int16_t* stereo, int frames, std::string& failure) = 0;
  // Writes out everything; false with the line that says why. Called once,
  // also after a failure.
  virtual bool finish(std::string& failure) = 0;
};

// Makes a writer ready before any frame has run: its file or folder is
// there once it returns. Null with a one-line mistake.
using CaptureWriterFactory = std::unique_ptr<CaptureWriter> (*)(const CaptureOutput& output, std::string& mistake);
// Makes every writer of a capture ready, in the order each picture and
// stretch of sound goes to them; false with a one-line mistake.
using CaptureWritersOpener = bool (*)(const CaptureOutput& output, std::vector<std::unique_ptr<CaptureWriter>>& writers,
                                      std::string& mistake);
