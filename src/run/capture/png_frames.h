// Frames written as numbered PNG files by worker threads.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run/capture/capture_writer.h"
#include "run/capture/captured_picture.h"

// Writes frame k as FOLDER/frame-k.png (k in six digits at least), 8-bit
// RGB, at a fast compression level; a frame has its name only once whole.
class PngFrames final : public CaptureWriter {
 public:
  PngFrames(std::string folder, int workers);
  ~PngFrames() override;
  PngFrames(const PngFrames&) = delete;
  PngFrames& operator=(const PngFrames&) = delete;

  // Queues the next frame; waits while the workers are far behind. False
  // once a frame could not be written. The same picture again is encoded
  // once and copied.
  bool picture(std::shared_ptr<const CapturedPicture> picture, std::string& failure) override;
  // The sound goes to a file of its own beside the frames.
  bool sound(const int16_t*, int, std::string&) override { return true; }
  // Waits until every frame is written.
  bool finish(std::string& failure) override;

 private:
  struct Job {
    int64_t index;
    std::shared_ptr<const CapturedPicture> picture;  // null for a copy
    int64_t copyOf;                                  // the frame copied, or -1
  };
  void work();
  void stopWorkers();

  std::string folder_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  size_t most_queued_;
  int64_t next_index_ = 0;
  std::shared_ptr<const CapturedPicture> last_picture_;
  int64_t last_encoded_ = -1;
  std::set<int64_t> written_;  // frames that copies still wait for
  bool closing_ = false;
  std::string failure_;
  std::vector<std::thread> workers_;
};

// The PNG frames of a capture into the folder OUT, made if need be; frames
// an earlier capture left there are removed.
std::unique_ptr<CaptureWriter> vorami_openPngFrames(const CaptureOutput& output, std::string& mistake);

// Half the CPUs this process may run on (its affinity, which taskset or a
// container may narrow, not the machine's count), from 1 to 8.
int vorami_pngWorkersToUse();

// Encodes one picture as an 8-bit RGB PNG file, under a temporary name
// beside `path` until it is whole; false with `failure`.
bool vorami_writePng(const std::string& path, const CapturedPicture& picture, std::string& failure);
