// Frames written as numbered PNG files by worker threads.
#include "run/capture/png_frames.h"

#include <png.h>
#include <pthread.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <system_error>

namespace {

std::string frameName(const std::string& folder, int64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06lld.png", static_cast<long long>(index));
  return folder + name;
}

struct PngError {
  char text[200];
};

void onPngError(png_structp png, png_const_charp message) {
  PngError* error = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(error->text, sizeof error->text, "%s", message);
  png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// A frame is written under this name and renamed once whole, so a capture
// killed midway leaves no broken frame under a frame's name.
std::string partialName(const std::string& path) { return path + ".part"; }

// Gives the whole file at `partial` its final name; removes it on failure.
bool putInPlace(const std::string& partial, const std::string& path, std::string& failure) {
  if (std::rename(partial.c_str(), path.c_str()) == 0) return true;
  failure = "cannot write " + path + ": " + std::generic_category().message(errno);
  std::remove(partial.c_str());
  return false;
}

bool copyFrame(const std::string& from, const std::string& to, std::string& failure) {
  const std::string partial = partialName(to);
  std::error_code error;
  std::filesystem::copy_file(from, partial, std::filesystem::copy_options::overwrite_existing, error);
  if (!error) return putInPlace(partial, to, failure);
  failure = "cannot write " + to + ": " + error.message();
  std::remove(partial.c_str());
  return false;
}

// Writes the picture through `png` into `file`; false when the library gave
// up. The library leaves by longjmp, so nothing here needs destroying.
bool writePicture(png_structp png, png_infop info, std::FILE* file, const CapturedPicture& picture, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  // The Sub filter and run-length deflate at level 1 keep encoding well
  // below the time a frame takes to draw, at files about the size level 1
  // with the default strategy makes.
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

// Encodes the picture into the file `partial`; messages name `path`.
bool encodePng(const std::string& partial, const std::string& path, const CapturedPicture& picture,
               std::string& failure) {
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (!file) {
    failure = "cannot write " + path + ": " + std::generic_category().message(errno);
    return false;
  }
  PngError error{};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onPngError, onPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_bytep> rows(size_t(picture.height));
  const uint8_t* pixels = picture.bgrx.data();
  for (int y = 0; y < picture.height; ++y)
    rows[size_t(y)] = const_cast<png_bytep>(pixels + size_t(y) * size_t(picture.width) * 4);
  const bool written = info && writePicture(png, info, file, picture, rows.data());
  png_destroy_write_struct(&png, &info);
  bool closed = std::fclose(file) == 0;
  if (written && closed) return true;
  failure = "cannot write " + path + ": " +
            (written         ? std::generic_category().message(errno)
             : error.text[0] ? error.text
                             : "out of memory");
  return false;
}

// Frames left in the folder by an earlier, longer capture would pass for
// frames of this one; a killed one may also have left frames half written.
void removeEarlierFrames(const std::filesystem::path& folder) {
  static const std::regex earlierFrame("frame-[0-9]{6,}\\.png(\\.part)?");
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    if (std::regex_match(entry.path().filename().string(), earlierFrame))
      std::filesystem::remove(entry.path(), ignored);
}

}  // namespace

int vorami_pngWorkersToUse() {
  cpu_set_t usable;
  int cpus =
      sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : int(std::thread::hardware_concurrency());
  return std::clamp(cpus / 2, 1, 8);
}

std::unique_ptr<CaptureWriter> vorami_openPngFrames(const CaptureOutput& output, std::string& mistake) {
  std::error_code error;
  std::filesystem::create_directories(output.path, error);
  if (error || !std::filesystem::is_directory(output.path)) {
    mistake = "cannot create the folder " + output.shown + ": " + (error ? error.message() : "it is a file");
    return nullptr;
  }
  removeEarlierFrames(output.path);
  return std::make_unique<PngFrames>(output.path, vorami_pngWorkersToUse());
}

bool vorami_writePng(const std::string& path, const CapturedPicture& picture, std::string& failure) {
  const std::string partial = partialName(path);
  if (encodePng(partial, path, picture, failure)) return putInPlace(partial, path, failure);
  std::remove(partial.c_str());
  return false;
}

PngFrames::PngFrames(std::string folder, int workers) : folder_(std::move(folder)), most_queued_(size_t(workers) * 2) {
  for (int i = 0; i < workers; ++i) workers_.emplace_back(&PngFrames::work, this);
}

PngFrames::~PngFrames() { stopWorkers(); }

bool PngFrames::picture(std::shared_ptr<const CapturedPicture> picture, std::string& failure) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return jobs_.size() < most_queued_ || !failure_.empty(); });
  if (!failure_.empty()) {
    failure = failure_;
    return false;
  }
  if (picture && picture == last_picture_) {
    jobs_.push_back({next_index_++, nullptr, last_encoded_});
  } else {
    last_picture_ = picture;
    last_encoded_ = next_index_;
    jobs_.push_back({next_index_++, std::move(picture), -1});
  }
  changed_.notify_all();
  return true;
}

bool PngFrames::finish(std::string& failure) {
  stopWorkers();
  failure = failure_;
  return failure_.empty();
}

// The workers write every frame queued before they stop.
void PngFrames::stopWorkers() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void PngFrames::work() {
  pthread_setname_np(pthread_self(), "vorami-png");
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return !jobs_.empty() || closing_; });
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    changed_.notify_all();
    // A copy's frame was taken from the queue before it, so its worker is
    // encoding it and never waits itself.
    if (job.copyOf >= 0) changed_.wait(hold, [&] { return written_.count(job.copyOf) || !failure_.empty(); });
    if (!failure_.empty()) continue;
    hold.unlock();
    std::string failure;
    const std::string path = frameName(folder_, job.index);
    bool written = job.copyOf >= 0 ? copyFrame(frameName(folder_, job.copyOf), path, failure)
                                   : vorami_writePng(path, *job.picture, failure);
    hold.lock();
    if (!written && failure_.empty()) failure_ = failure;
    if (written && job.copyOf < 0) written_.insert(job.index);
    changed_.notify_all();
  }
}
