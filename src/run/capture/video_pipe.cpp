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
// with MP3 for .avi (what players of AVI files read). A GIF has no sound; its
// palette is made from the whole video in the same pass, so ffmpeg holds
// every frame until the end.
std::vector<std::string> codecArguments(VideoKind kind) {
  const std::vector<std::string> h264 = {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p"};
  std::vector<std::string> words;
  switch (kind) {
    case VideoKind::Webm:
      return {"-c:v", "libvpx-vp9", "-crf", "32",       "-b:v",    "0",    "-deadline", "realtime", "-cpu-used",
              "8",    "-row-mt",    "1",    "-pix_fmt", "yuv420p", "-c:a", "libopus",   "-b:a",     "160k"};
    case VideoKind::Mkv:
      words = h264;
      words.insert(words.end(), {"-c:a", "flac"});
      return words;
    case VideoKind::Avi:
      return {"-c:v",     "mpeg4",   "-q:v", "2",          "-tag:v", "XVID",
              "-pix_fmt", "yuv420p", "-c:a", "libmp3lame", "-b:a",   "192k"};
    case VideoKind::Gif: return {"-c:v", "gif"};
    default:  // .mp4 and .mov
      words = h264;
      words.insert(words.end(), {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart"});
      return words;
  }
}

// A GIF counts a frame's time in hundredths of a second, and players show a
// frame of one hundredth for a tenth: above 50 frames a second, a GIF would
// play slowly.
constexpr int kMostGifFramesPerSecond = 50;

// Even sides for yuv420p (an odd one gets a black line); a GIF takes any
// size, at most 50 frames a second, and makes its own palette.
std::string pictureFilter(VideoKind kind, int framesPerSecond) {
  if (kind != VideoKind::Gif) return "pad=ceil(iw/2)*2:ceil(ih/2)*2";
  std::string rate =
      framesPerSecond > kMostGifFramesPerSecond ? "fps=" + std::to_string(kMostGifFramesPerSecond) + "," : "";
  return rate +
         "split[frames][copy];[copy]palettegen=stats_mode=full[palette];"
         "[frames][palette]paletteuse=dither=sierra2_4a";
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

VideoPipe::VideoPipe(std::string path, int framesPerSecond)
    : path_(std::move(path)), kind_(vorami_videoKindOf(path_)), frames_per_second_(framesPerSecond) {
  if (kind_ != VideoKind::Gif) return;
  std::string note = "a GIF has no sound, and its 256 colours are chosen for this video";
  if (framesPerSecond > kMostGifFramesPerSecond)
    note += "; it shows " + std::to_string(kMostGifFramesPerSecond) + " of the " + std::to_string(framesPerSecond) +
            " frames a second";
  std::fprintf(stderr, "vorami: %s\n", note.c_str());
  std::fflush(stderr);
}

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
  // A GIF has no sound, so ffmpeg gets none: a sound input it never read
  // would fill its pipe and stall the capture.
  if (kind_ != VideoKind::Gif) {
    words.insert(words.end(), noReadAhead.begin(), noReadAhead.end());
    words.insert(words.end(), {"-f", "s16le", "-ar", "44100", "-ac", "2", "-i", "pipe:4"});
  }
  words.insert(words.end(), {"-vf", pictureFilter(kind_, frames_per_second_)});
  std::vector<std::string> codecs = codecArguments(kind_);
  words.insert(words.end(), codecs.begin(), codecs.end());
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

bool VideoPipe::addFrame(std::shared_ptr<const CapturedPicture> picture) {
  if (failed_) return false;
  if (encoder_ < 0 && !start(picture->width, picture->height)) {
    failed_ = true;
    return false;
  }
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return pictures_.size() < kMostQueuedPictures || picture_pipe_broken_; });
  if (picture_pipe_broken_) {
    failed_ = true;
    return false;
  }
  pictures_.push_back(std::move(picture));
  changed_.notify_all();
  return true;
}

bool VideoPipe::addSound(const int16_t* stereo, int frames) {
  if (failed_) return false;
  // The capture hands over sound only after the frame it follows, so before
  // the first frame there is none to keep.
  if (encoder_ < 0 || kind_ == VideoKind::Gif) return true;
  if (!writeAll(sound_pipe_, reinterpret_cast<const uint8_t*>(stereo), size_t(frames) * 4)) failed_ = true;
  return !failed_;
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
  if (encoder_ < 0) return !failed_;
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
