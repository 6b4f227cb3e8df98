// A video file encoded by ffmpeg, fed picture and sound through two pipes.
#include "run/capture/video_pipe.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

extern char** environ;

namespace {

// The pictures ffmpeg has not taken yet; each is a whole frame in memory.
constexpr size_t kMostQueuedPictures = 4;
// The sound pipe holds seconds of sound, so ffmpeg reading one input while
// it waits on the other never stalls the capture.
constexpr int kSoundPipeBytes = 1 << 20;

// Codecs each container is shared with: H.264 with AAC for .mp4 and .mov,
// H.264 with lossless FLAC for .mkv, VP9 with Opus for .webm, MPEG-4 part 2
// with MP3 for .avi (what players of AVI files read).
std::vector<std::string> codecArguments(CaptureKind kind) {
  const std::vector<std::string> h264 = {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p"};
  std::vector<std::string> words;
  switch (kind) {
    case CaptureKind::Webm:
      return {"-c:v", "libvpx-vp9", "-crf", "32",       "-b:v",    "0",    "-deadline", "realtime", "-cpu-used",
              "8",    "-row-mt",    "1",    "-pix_fmt", "yuv420p", "-c:a", "libopus",   "-b:a",     "160k"};
    case CaptureKind::Mkv:
      words = h264;
      words.insert(words.end(), {"-c:a", "flac"});
      return words;
    case CaptureKind::Avi:
      return {"-c:v",     "mpeg4",   "-q:v", "2",          "-tag:v", "XVID",
              "-pix_fmt", "yuv420p", "-c:a", "libmp3lame", "-b:a",   "192k"};
    default:  // .mp4 and .mov
      words = h264;
      words.insert(words.end(), {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart"});
      return words;
  }
}

bool writeAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    ssize_t done = write(fd, bytes, count);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes += done;
    count -= size_t(done);
  }
  return true;
}

}  // namespace

bool vorami_ffmpegIsOnPath() {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t end = folders.find(':', start);
    std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string candidate = (folder.empty() ? "." : folder) + "/ffmpeg";
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

std::unique_ptr<VideoPipe> vorami_openFfmpegPipe(const CaptureOutput& output, FfmpegEncoding encoding,
                                                 std::string& mistake) {
  if (!vorami_ffmpegIsOnPath()) {
    mistake = "making a video needs ffmpeg, which is not on the PATH";
    return nullptr;
  }
  int file = ::open(output.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (file < 0) {
    mistake = "cannot write " + output.shown + ": " + std::generic_category().message(errno);
    return nullptr;
  }
  ::close(file);
  return std::make_unique<VideoPipe>(output, std::move(encoding));
}

// Even sides for yuv420p: an odd one gets a black line.
std::unique_ptr<CaptureWriter> vorami_openVideoPipe(const CaptureOutput& output, std::string& mistake) {
  return vorami_openFfmpegPipe(output, {true, "pad=ceil(iw/2)*2:ceil(ih/2)*2", codecArguments(output.kind)}, mistake);
}

VideoPipe::VideoPipe(const CaptureOutput& output, FfmpegEncoding encoding)
    : path_(output.path),
      shown_(output.shown),
      frames_per_second_(output.framesPerSecond),
      encoding_(std::move(encoding)) {}

VideoPipe::~VideoPipe() {
  std::string ignored;
  finish(ignored);
}

bool VideoPipe::start(int width, int height) {
  width_ = width;
  height_ = height;
  int pictures[2], sound[2];
  if (pipe2(pictures, O_CLOEXEC) != 0) return false;
  if (pipe2(sound, O_CLOEXEC) != 0) {
    close(pictures[0]);
    close(pictures[1]);
    return false;
  }
  fcntl(sound[1], F_SETPIPE_SZ, kSoundPipeBytes);
  // An ffmpeg that fails closes its pipes: our writes then fail instead of
  // ending the process.
  signal(SIGPIPE, SIG_IGN);
  std::string size = std::to_string(width) + "x" + std::to_string(height);
  std::string rate = std::to_string(frames_per_second_);
  // Both inputs say their whole format, so ffmpeg need not read ahead in
  // either to learn it: reading far into one while the other waits would
  // stall both sides.
  const std::vector<std::string> noReadAhead = {"-probesize",         "32", "-analyzeduration", "0",
                                                "-thread_queue_size", "64"};
  std::vector<std::string> words = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
  words.insert(words.end(), noReadAhead.begin(), noReadAhead.end());
  words.insert(words.end(),
               {"-f", "rawvideo", "-pixel_format", "bgr0", "-video_size", size, "-framerate", rate, "-i", "pipe:3"});
  // Without sound ffmpeg gets no sound input: one it never read would fill
  // its pipe and stall the capture.
  if (encoding_.takesSound) {
    words.insert(words.end(), noReadAhead.begin(), noReadAhead.end());
    words.insert(words.end(), {"-f", "s16le", "-ar", "44100", "-ac", "2", "-i", "pipe:4"});
  }
  words.insert(words.end(), {"-vf", encoding_.pictureFilter});
  words.insert(words.end(), encoding_.codecs.begin(), encoding_.codecs.end());
  words.insert(words.end(), {"-shortest", path_});
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files, pictures[0], 3);
  posix_spawn_file_actions_adddup2(&files, sound[0], 4);
  // ffmpeg runs in a process group of its own, so Ctrl-C at the terminal
  // reaches only us; we then finish the frame and close its pipes.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  int spawned = posix_spawnp(&encoder_, "ffmpeg", &files, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  close(pictures[0]);
  close(sound[0]);
  if (spawned != 0) {
    encoder_ = -1;
    close(pictures[1]);
    close(sound[1]);
    return false;
  }
  picture_pipe_ = pictures[1];
  sound_pipe_ = sound[1];
  writer_ = std::thread(&VideoPipe::writePictures, this);
  return true;
}

bool VideoPipe::picture(std::shared_ptr<const CapturedPicture> picture, std::string& failure) {
  if (!started_) {
    started_ = true;
    failed_ = !start(picture->width, picture->height);
  }
  if (!failed_) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return pictures_.size() < kMostQueuedPictures || picture_pipe_broken_; });
    failed_ = picture_pipe_broken_;
    if (!failed_) {
      pictures_.push_back(std::move(picture));
      changed_.notify_all();
      return true;
    }
  }
  failure = "ffmpeg stopped taking the frames of " + shown_;
  return false;
}

bool VideoPipe::sound(const int16_t* stereo, int frames, std::string& failure) {
  if (failed_) {
    failure = "ffmpeg stopped taking the sound of " + shown_;
    return false;
  }
  // The capture hands over sound only after the frame it follows, so before
  // the first frame there is none to keep.
  if (encoder_ < 0 || !encoding_.takesSound) return true;
  if (writeAll(sound_pipe_, reinterpret_cast<const uint8_t*>(stereo), size_t(frames) * 4)) return true;
  failed_ = true;
  failure = "ffmpeg stopped taking the sound of " + shown_;
  return false;
}

void VideoPipe::writePictures() {
  pthread_setname_np(pthread_self(), "vorami-video");
  std::vector<uint8_t> framed(size_t(width_) * size_t(height_) * 4);
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return !pictures_.empty() || closing_; });
    if (pictures_.empty()) return;
    std::shared_ptr<const CapturedPicture> picture = pictures_.front();
    hold.unlock();
    const uint8_t* bytes = picture->bgrx.data();
    if (picture->width != width_ || picture->height != height_) {
      std::fill(framed.begin(), framed.end(), uint8_t(0));
      size_t rowBytes = size_t(std::min(width_, picture->width)) * 4;
      for (int y = 0; y < std::min(height_, picture->height); ++y)
        std::memcpy(&framed[size_t(y) * size_t(width_) * 4], bytes + size_t(y) * size_t(picture->width) * 4, rowBytes);
      bytes = framed.data();
    }
    bool written = writeAll(picture_pipe_, bytes, framed.size());
    hold.lock();
    pictures_.pop_front();
    if (!written) picture_pipe_broken_ = true;
    changed_.notify_all();
  }
}

bool VideoPipe::finish(std::string& failure) {
  if (finished_) return !failed_;
  finished_ = true;
  if (encoder_ < 0) {
    if (!started_) std::remove(path_.c_str());
    if (failed_) failure = "ffmpeg stopped taking the frames of " + shown_;
    return !failed_;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
  }
  changed_.notify_all();
  writer_.join();
  close(picture_pipe_);
  close(sound_pipe_);
  int status = 0;
  while (waitpid(encoder_, &status, 0) < 0 && errno == EINTR) {}
  encoder_ = -1;
  if (!failed_ && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  failed_ = true;
  failure = "ffmpeg could not make " + path_;
  return false;
}
