// A capture: the demo's frames and sound on the stepped clock, written out.
#include "run/capture/capture_session.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ground/window_handle.h"

namespace {

constexpr std::chrono::milliseconds kProgressEvery(250);

std::atomic<bool> capture_interrupted{false};

std::shared_ptr<const CapturedPicture> blackPicture(int width, int height) {
  auto picture = std::make_shared<CapturedPicture>();
  picture->width = std::max(width, 1);
  picture->height = std::max(height, 1);
  picture->bgrx.assign(size_t(picture->width) * size_t(picture->height) * 4, 0);
  return picture;
}

// The frames at the instants k / fps before the length asked for, or before
// the ten-minute stop.
int64_t frameLimit(const CaptureSettings& settings) {
  if (settings.seconds <= 0) return int64_t(kCaptureLongestSeconds) * settings.framesPerSecond;
  // The frames k with k / fps < seconds; the small margin keeps a length
  // such as 0.1 s, which binary fractions cannot hold, from gaining a frame.
  return std::max<int64_t>(1, int64_t(std::ceil(settings.seconds * settings.framesPerSecond - 1e-6)));
}

}  // namespace

void vorami_interruptCapture() { capture_interrupted = true; }

CaptureSession::CaptureSession(const CaptureSettings& settings, std::string shownOut)
    : settings_(settings),
      shown_out_(std::move(shownOut)),
      frame_limit_(frameLimit(settings)),
      shows_progress_(settings.tellsProgress && isatty(STDERR_FILENO) == 1) {}

CaptureSession::~CaptureSession() = default;

bool CaptureSession::open(CaptureWritersOpener openWriters, std::string& mistake) {
  CaptureOutput output{settings_.out, shown_out_, settings_.kind, settings_.framesPerSecond};
  if (!openWriters(output, writers_, mistake)) return false;
  started_ = last_progress_ = std::chrono::steady_clock::now();
  return true;
}

// A window whose picture cannot be read would pass for black frames.
void CaptureSession::pictureSwapped() {
  const SDL_Surface* surface = vorami_windowHandle().surface;
  if (surface && !reader_.readBackBuffer(surface->w, surface->h))
    fail("cannot read the window's picture back: no OpenGL context is current");
}

bool CaptureSession::mayWrite() {
  if (capture_interrupted || !failure_.empty() || vorami_clockFrame() >= frame_limit_) stopped_ = true;
  return !stopped_;
}

void CaptureSession::queueFrame() {
  waiting_.push_back(reader_.lastStarted());
  ++frames_queued_;
}

void CaptureSession::frameEnded() {
  if (stopped_ || !mayWrite()) return;
  queueFrame();
  deliver(false);
  showProgress(false);
  // The frame in progress when the signal came is the last one.
  if (capture_interrupted || vorami_clockFrame() + 1 >= frame_limit_) stopped_ = true;
}

bool CaptureSession::frameHeld() {
  if (!mayWrite()) return false;
  queueFrame();
  // Nothing draws during a pause, so waiting for the read costs nothing.
  deliver(true);
  showProgress(false);
  return true;
}

// Hands on the frames whose pictures are read back, in order. A picture is
// taken once the read of the next one has started, so mapping it does not
// wait for the drawing; `waitForReads` takes every picture there is.
void CaptureSession::deliver(bool waitForReads) {
  while (!waiting_.empty() && failure_.empty()) {
    int64_t number = waiting_.front();
    std::shared_ptr<const CapturedPicture> picture;
    if (number > 0) {
      if (!waitForReads && number >= reader_.lastStarted()) break;
      picture = reader_.take(number);
    } else if (!blank_) {
      // Frames before the window first showed are black at its size.
      if (reader_.lastStarted() > 0) {
        picture = reader_.take(1);
        if (picture) blank_ = blackPicture(picture->width, picture->height);
      } else if (!waitForReads) {
        break;
      }
    }
    if (!blank_) blank_ = blackPicture(vorami_windowHandle().width, vorami_windowHandle().height);
    if (number == 0 || !picture) picture = blank_;
    if (!output(picture)) break;
    waiting_.pop_front();
    ++frames_delivered_;
    while (!held_sound_.empty() && held_sound_.front().afterFrame < frames_delivered_) {
      outputSound(held_sound_.front().samples.data(), int(held_sound_.front().samples.size() / 2));
      held_sound_.pop_front();
    }
  }
}

bool CaptureSession::output(const std::shared_ptr<const CapturedPicture>& picture) {
  std::string failure;
  for (const std::unique_ptr<CaptureWriter>& writer : writers_) {
    if (!writer->picture(picture, failure)) {
      fail(failure);
      return false;
    }
  }
  return true;
}

void CaptureSession::outputSound(const int16_t* stereo, int frames) {
  std::string failure;
  for (const std::unique_ptr<CaptureWriter>& writer : writers_) {
    if (!failure_.empty()) return;
    if (!writer->sound(stereo, frames, failure)) fail(failure);
  }
}

// The sound just mixed follows the frame before the clock's; it waits until
// that frame has been handed on, so a video gets picture and sound in turn.
void CaptureSession::soundMixed(const int16_t* stereo, int frames) {
  int64_t afterFrame = vorami_clockFrame() - 1;
  if (afterFrame < frames_delivered_ && held_sound_.empty()) {
    outputSound(stereo, frames);
    return;
  }
  held_sound_.push_back({afterFrame, std::vector<int16_t>(stereo, stereo + size_t(frames) * 2)});
}

void CaptureSession::fail(const std::string& failure) {
  if (failure_.empty()) failure_ = failure;
  stopped_ = true;
}

void CaptureSession::showProgress(bool force) {
  if (!shows_progress_) return;
  auto now = std::chrono::steady_clock::now();
  if (!force && now - last_progress_ < kProgressEvery) return;
  last_progress_ = now;
  double wall = std::chrono::duration<double>(now - started_).count();
  double demo = double(frames_queued_) / settings_.framesPerSecond;
  double speed = wall > 0 ? demo / wall : 0;
  char line[160];
  if (settings_.seconds > 0) {
    double left = speed > 0 ? double(frame_limit_ - frames_queued_) / settings_.framesPerSecond / speed : 0;
    std::snprintf(line, sizeof line, "\rvorami: frame %lld of %lld, %.1f of %.1f s, %.2fx real time, %.0f s left\033[K",
                  static_cast<long long>(frames_queued_), static_cast<long long>(frame_limit_), demo,
                  double(frame_limit_) / settings_.framesPerSecond, speed, left);
  } else {
    std::snprintf(line, sizeof line, "\rvorami: frame %lld, %.1f s, %.2fx real time\033[K",
                  static_cast<long long>(frames_queued_), demo, speed);
  }
  std::fputs(line, stderr);
  std::fflush(stderr);
  progress_shown_ = true;
}

int CaptureSession::finish(const char* cause) {
  if (finished_) return failure_.empty() ? 0 : 1;
  finished_ = true;
  // The sound covers exactly the frames written.
  while (vorami_clockFrame() < frames_queued_) vorami_stepClock();
  deliver(true);
  for (const std::unique_ptr<CaptureWriter>& writer : writers_) {
    std::string failure;
    if (!writer->finish(failure)) fail(failure);
  }
  if (progress_shown_) std::fputs("\r\033[K", stderr);

  char amount[120];
  std::snprintf(amount, sizeof amount, "%lld frames (%.3f s at %d fps)", static_cast<long long>(frames_queued_),
                double(frames_queued_) / settings_.framesPerSecond, settings_.framesPerSecond);
  std::string line;
  if (!failure_.empty())
    line = failure_;
  else if (cause)
    line = std::string("capture ended by ") + cause + " after " + amount + " in " + shown_out_;
  else if (capture_interrupted)
    line = std::string("capture cut short: ") + amount + " in " + shown_out_;
  else if (settings_.seconds <= 0 && frames_queued_ >= frame_limit_)
    line = std::string("capture stopped at its 10-minute limit (--seconds sets a length): ") + amount + " in " +
           shown_out_;
  else
    line = std::string("captured ") + amount + " in " + shown_out_;
  if (settings_.tellsProgress || !failure_.empty()) {
    std::fprintf(stderr, "vorami: %s\n", line.c_str());
    std::fflush(stderr);
  }
  return failure_.empty() ? 0 : 1;
}
