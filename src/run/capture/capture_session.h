// A capture: the demo's frames and sound on the stepped clock, to PNG files and a WAV file or to a video.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "run/capture/capture_settings.h"
#include "run/capture/capture_writer.h"
#include "run/capture/picture_reader.h"
#include "run_control/run_clock.h"

// Safe from any thread, also before the capture starts (a quit signal): the
// capture's frame in progress becomes its last.
void vorami_interruptCapture();

class CaptureSession final : public ClockFollower {
 public:
  // `shownOut` is OUT as the user wrote it, for messages; settings.out may
  // be the same path made absolute.
  CaptureSession(const CaptureSettings& settings, std::string shownOut);
  ~CaptureSession();

  // Makes the writers ready with `openWriters` (for the settings' kind, the folder
  // and its audio file or the video file); false with a one-line mistake,
  // before any frame has run.
  bool open(CaptureWritersOpener openWriters, std::string& mistake);
  // Before each buffer swap: starts reading the picture back.
  void pictureSwapped();
  // After each frame of the frame loop: writes it, unless the capture has
  // stopped or the frame's instant lies past the end.
  void frameEnded();
  // True once no further frame is to be written.
  bool stopped() const { return stopped_; }
  // Pulls the sound up to the end of the last frame written, writes out
  // everything and says what was made; returns the exit status. `cause` is
  // set when the run ended by an error. Later calls do nothing.
  int finish(const char* cause = nullptr);

  void soundMixed(const int16_t* stereo, int frames) override;
  bool frameHeld() override;

 private:
  struct HeldSound {
    int64_t afterFrame;
    std::vector<int16_t> samples;
  };
  bool mayWrite();
  void queueFrame();
  void deliver(bool waitForReads);
  bool output(const std::shared_ptr<const CapturedPicture>& picture);
  void outputSound(const int16_t* stereo, int frames);
  void fail(const std::string& failure);
  void showProgress(bool force);

  CaptureSettings settings_;
  std::string shown_out_;
  int64_t frame_limit_;
  std::vector<std::unique_ptr<CaptureWriter>> writers_;
  PictureReader reader_;

  // The picture number each frame written shows, until it is handed on;
  // 0 shows black (no window yet).
  std::deque<int64_t> waiting_;
  std::deque<HeldSound> held_sound_;
  std::shared_ptr<const CapturedPicture> blank_;
  int64_t frames_queued_ = 0;
  int64_t frames_delivered_ = 0;

  bool stopped_ = false;
  bool finished_ = false;
  std::string failure_;
  bool shows_progress_;
  bool progress_shown_ = false;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point last_progress_;
};
