// A video file encoded by ffmpeg, fed picture and sound through two pipes.
#pragma once
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "run/capture/capture_settings.h"
#include "run/capture/captured_picture.h"

// True when an executable `ffmpeg` is on the PATH.
bool vorami_ffmpegIsOnPath();

class VideoPipe {
 public:
  // A GIF's note that it has no sound is written now, as the capture starts.
  VideoPipe(std::string path, int framesPerSecond);
  ~VideoPipe();
  VideoPipe(const VideoPipe&) = delete;
  VideoPipe& operator=(const VideoPipe&) = delete;

  // The first frame starts ffmpeg at its size; every later frame is cut or
  // padded with black to that size. False once ffmpeg has failed.
  bool addFrame(std::shared_ptr<const CapturedPicture> picture);
  bool addSound(const int16_t* stereo, int frames);
  // Closes both pipes and waits for ffmpeg; false with `failure`.
  bool finish(std::string& failure);

 private:
  bool start(int width, int height);
  void writePictures();

  std::string path_;
  VideoKind kind_;
  int frames_per_second_;
  int width_ = 0;
  int height_ = 0;
  pid_t encoder_ = -1;
  int picture_pipe_ = -1;
  int sound_pipe_ = -1;
  bool failed_ = false;

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<const CapturedPicture>> pictures_;
  bool closing_ = false;
  bool picture_pipe_broken_ = false;
  std::thread writer_;
};
