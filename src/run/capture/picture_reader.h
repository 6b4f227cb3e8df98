// Reads the window's pictures back through two pixel-buffer objects in turn, so no read waits.
#pragma once
#include <cstdint>
#include <memory>

#include "run/capture/captured_picture.h"

class PictureReader {
 public:
  PictureReader();
  ~PictureReader();
  PictureReader(const PictureReader&) = delete;
  PictureReader& operator=(const PictureReader&) = delete;

  // Starts reading the back buffer of the `width` × `height` window; the
  // picture is numbered one above the one before, from 1. False when no
  // OpenGL context is current to read it from.
  bool readBackBuffer(int width, int height);
  // The number of the last picture whose read has started (0: none yet).
  int64_t lastStarted() const { return started_; }
  // Completes every read up to picture `number` and returns that picture.
  std::shared_ptr<const CapturedPicture> take(int64_t number);

 private:
  struct Slot {
    unsigned int buffer = 0;
    int64_t number = 0;  // 0: holds nothing
    int width = 0;
    int height = 0;
    size_t bytes = 0;
  };
  void complete(Slot& slot);
  bool buffersWork();

  Slot slots_[2];
  void* context_ = nullptr;
  int64_t started_ = 0;
  int64_t completed_ = 0;
  std::shared_ptr<const CapturedPicture> latest_;
};
