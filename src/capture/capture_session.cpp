// A capture: the demo's frames and sound on the stepped clock, written out.
#include "capture/capture_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>

#include "capture/png_frames.h"
#include "capture/video_pipe.h"
#include "capture/wav_file.h"
#include "ground/window_handle.h"

namespace {

// Turns the running demo into either a video through ffmpeg or a folder of PNG frames with a WAV
// file. open() picks the outputs, and later calls tell the two cases apart by whether video_ is
// set. Each swap starts a read of the picture, each frame queues the number of the latest read,
// and deliver() hands pictures on in order, followed by the sound that belongs after them. A
// limit, an interrupt or the first failure sets stopped_, after which no frame is queued. finish()
// then brings the sound level with the frames, drains the queues and closes the outputs.
constexpr std::chrono::milliseconds kProgressEvery(250);

// Atomic because it is set from outside the session, while the session only reads it. Nothing here
// clears it again.
std::atomic<bool> capture_interrupted{false};

// Sizes are raised to at least 1, so even without a known window size there is a pixel to write;
// each takes four zero bytes.
std::shared_ptr<const CapturedPicture> blackPicture(int width, int height) {
  auto picture = std::make_shared<CapturedPicture>();
  picture->width = std::max(width, 1);
  picture->height = std::max(height, 1);
  picture->bgrx.assign(size_t(picture->width) * size_t(picture->height) * 4, 0);
  return picture;
}

// Frames left in the folder by an earlier, longer capture would pass for
// frames of this one.
void removeEarlierFrames(const std::filesystem::path& folder) {
  // The whole name must match: frame-000123.png is removed, while frame-12.png and audio.wav are
  // left.
  static const std::regex frameName("frame-[0-9]{6,}\\.png");
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    if (std::regex_match(entry.path().filename().string(), frameName)) std::filesystem::remove(entry.path(), ignored);
}

}  // namespace

void vorami_interruptCapture() { capture_interrupted = true; }

CaptureSession::CaptureSession(const CaptureSettings& settings, std::string shownOut)
    : settings_(settings),
      shown_out_(std::move(shownOut)),
      frame_limit_(vorami_captureFrameLimit(settings)),
      makes_video_(vorami_captureMakesVideo(settings)),
      shows_progress_(isatty(STDERR_FILENO) == 1) {}

// Defined here, where the types of the three outputs are complete, as deleting them requires.
CaptureSession::~CaptureSession() = default;

bool CaptureSession::open(std::string& mistake) {
  if (makes_video_) {
    if (!vorami_ffmpegIsOnPath()) {
      mistake = "making a video needs ffmpeg, which is not on the PATH";
      return false;
    }
    // Tries the path before any frame is drawn. Without O_TRUNC an existing file keeps its
    // contents at this point.
    int file = ::open(settings_.out.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0) {
      mistake = "cannot write " + shown_out_ + ": " + std::strerror(errno);
      return false;
    }
    ::close(file);
    video_ = std::make_unique<VideoPipe>(settings_.out, settings_.framesPerSecond);
  } else {
    std::error_code error;
    std::filesystem::create_directories(settings_.out, error);
    // An existing plain file at this path may come back without an error code, hence the second
    // test and its own message.
    if (error || !std::filesystem::is_directory(settings_.out)) {
      mistake = "cannot create the folder " + shown_out_ + ": " + (error ? error.message() : "it is a file");
      return false;
    }
    removeEarlierFrames(settings_.out);
    wav_ = std::make_unique<WavFile>();
    std::string failure;
    if (!wav_->open(settings_.out + "/audio.wav", failure)) {
      mistake = failure;
      return false;
    }
    pngs_ = std::make_unique<PngFrames>(settings_.out, vorami_pngWorkersToUse());
  }
  started_ = last_progress_ = std::chrono::steady_clock::now();
  return true;
}

// Without a window no read starts, and lastStarted() stays 0, the number deliver() shows as black.
void CaptureSession::pictureSwapped() {
  if (screen) reader_.readBackBuffer(screen->w, screen->h);
}

// stopped_ latches: once set it is not cleared, so later calls refuse too.
bool CaptureSession::mayWrite() {
  if (capture_interrupted || !failure_.empty() || vorami_clockFrame() >= frame_limit_) stopped_ = true;
  return !stopped_;
}

// A frame with no swap since the previous one queues the same read number again.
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

// Adds a frame while the demo is paused; false tells the caller that the capture has stopped.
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
      // With read 5 the latest, a frame waiting for 5 stays queued; once read 6 has started, 5 is
      // taken.
      if (!waitForReads && number >= reader_.lastStarted()) break;
      picture = reader_.take(number);
    } else if (!blank_) {
      // Frames before the window first showed are black at its size.
      if (reader_.lastStarted() > 0) {
        // Picture 1 is taken just for its size, so that the black frames match the ones that
        // follow.
        picture = reader_.take(1);
        if (picture) blank_ = blackPicture(picture->width, picture->height);
      } else if (!waitForReads) {
        break;
      }
    }
    // Reached without a blank when no picture could give a size, so the configured screen size
    // stands in.
    if (!blank_) blank_ = blackPicture(screen_width, screen_height);
    if (number == 0 || !picture) picture = blank_;
    if (!output(picture)) break;
    // Popped only after the output took the frame, so the delivered count that releases sound
    // never runs ahead.
    waiting_.pop_front();
    ++frames_delivered_;
    // Sound after frame 4 goes out once five frames, 0 to 4, are delivered.
    while (!held_sound_.empty() && held_sound_.front().afterFrame < frames_delivered_) {
      outputSound(held_sound_.front().samples.data(), int(held_sound_.front().samples.size() / 2));
      held_sound_.pop_front();
    }
  }
}

bool CaptureSession::output(const std::shared_ptr<const CapturedPicture>& picture) {
  if (video_ ? video_->addFrame(picture) : pngs_->add(picture)) return true;
  fail(video_ ? "ffmpeg stopped taking the frames of " + shown_out_ : pngs_->failure());
  return false;
}

void CaptureSession::outputSound(const int16_t* stereo, int frames) {
  if (!failure_.empty()) return;
  if (video_ ? !video_->addSound(stereo, frames) : !wav_->add(stereo, frames))
    fail(video_ ? "ffmpeg stopped taking the sound of " + shown_out_
                : "cannot write " + shown_out_ + "/audio.wav: " + std::strerror(errno));
}

// The sound just mixed follows the frame before the clock's; it waits until
// that frame has been handed on, so a video gets picture and sound in turn.
void CaptureSession::soundMixed(const int16_t* stereo, int frames) {
  int64_t afterFrame = vorami_clockFrame() - 1;
  // With the clock at 5 the sound follows frame 4 and passes straight through if five frames are
  // out. Anything already held must go first, or the sound would change order; held samples are
  // copied, as the buffer is the caller's.
  if (afterFrame < frames_delivered_ && held_sound_.empty()) {
    outputSound(stereo, frames);
    return;
  }
  held_sound_.push_back({afterFrame, std::vector<int16_t>(stereo, stereo + size_t(frames) * 2)});
}

// Keeps the first failure, since later ones are often just its consequences.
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
    // With 120 of 600 frames done at 60 fps in 4 s, speed is 0.5, and the 8 s of demo left take 16
    // s.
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
  // A repeated call closes and prints nothing more, and returns the same status.
  if (finished_) return failure_.empty() ? 0 : 1;
  finished_ = true;
  // The sound covers exactly the frames written.
  while (vorami_clockFrame() < frames_queued_) vorami_stepClock();
  deliver(true);
  std::string failure;
  if (pngs_ && !pngs_->finish()) fail(pngs_->failure());
  if (wav_ && !wav_->close(failure)) fail(failure);
  if (video_ && !video_->finish(failure)) fail(failure);
  // Removes the file that open() created, as no frame went into it.
  if (video_ && frames_queued_ == 0) std::remove(settings_.out.c_str());
  if (progress_shown_) std::fputs("\r\033[K", stderr);

  char amount[120];
  std::snprintf(amount, sizeof amount, "%lld frames (%.3f s at %d fps)", static_cast<long long>(frames_queued_),
                double(frames_queued_) / settings_.framesPerSecond, settings_.framesPerSecond);
  std::string line;
  // The order matters: a failure outranks the cause given, which outranks an interrupt and then
  // the built-in limit. Only a failure makes the status 1.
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
  std::fprintf(stderr, "vorami: %s\n", line.c_str());
  std::fflush(stderr);
  return failure_.empty() ? 0 : 1;
}
