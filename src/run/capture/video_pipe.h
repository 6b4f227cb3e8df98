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
#include <vector>

#include "run/capture/capture_writer.h"
#include "run/capture/captured_picture.h"

// True when an executable `ffmpeg` is on the PATH.
bool vorami_ffmpegIsOnPath();

// What ffmpeg makes of the raw frames, and of the sound if it takes any.
struct FfmpegEncoding {
  bool takesSound = true;
  std::string pictureFilter;        // the -vf chain
  std::vector<std::string> codecs;  // the output's codec options
};

class VideoPipe final : public CaptureWriter {
 public:
  VideoPipe(const CaptureOutput& output, FfmpegEncoding encoding);
  ~VideoPipe() override;
  VideoPipe(const VideoPipe&) = delete;
  VideoPipe& operator=(const VideoPipe&) = delete;

  // The first frame starts ffmpeg at its size; every later frame is cut or
  // padded with black to that size. False once ffmpeg has failed.
  bool picture(std::shared_ptr<const CapturedPicture> picture, std::string& failure) override;
  bool sound(const int16_t* stereo, int frames, std::string& failure) override;
  // Closes both pipes and waits for ffmpeg. The file made at the start is
  // removed again when no frame came.
  bool finish(std::string& failure) override;

 private:
  bool start(int width, int height);
  void writePictures();

  std::string path_;
  std::string shown_;
  int frames_per_second_;
  FfmpegEncoding encoding_;
  int width_ = 0;
  int height_ = 0;
  pid_t encoder_ = -1;
  int picture_pipe_ = -1;
  int sound_pipe_ = -1;
  bool started_ = false;
  bool failed_ = false;
  bool finished_ = false;

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<const CapturedPicture>> pictures_;
  bool closing_ = false;
  bool picture_pipe_broken_ = false;
  std::thread writer_;
};

// Makes the file OUT, empty, for ffmpeg to encode into; null with a
// one-line mistake when ffmpeg is not on the PATH or the file cannot be made.
std::unique_ptr<VideoPipe> vorami_openFfmpegPipe(const CaptureOutput& output, FfmpegEncoding encoding,
                                                 std::string& mistake);
// A video with sound in the container and codecs its kind names.
std::unique_ptr<CaptureWriter> vorami_openVideoPipe(const CaptureOutput& output, std::string& mistake);
