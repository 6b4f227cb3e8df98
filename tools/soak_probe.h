// How much the machine itself stalls a short task on a steady beat, as the audio thread's is.
#pragma once
// How much the machine itself stalls a short task on a steady beat, as the
// audio thread's is: a thread does the same small piece of work every 23 ms
// and records how much longer than its quickest run it ever took. On a
// shared or virtual machine that alone reaches several milliseconds, time
// in which the system ran other work; a long audio callback while this
// probe saw no stall of that size is the engine's own.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace soak_probe {

class StallProbe {
 public:
  StallProbe() : thread_([this] { run(); }) {}
  ~StallProbe() {
    running_ = false;
    thread_.join();
  }
  // The longest stall so far, in microseconds.
  double longestStallMicros() const {
    int64_t longest = longest_.load();
    return longest ? double(longest - quickest_.load()) : 0;
  }

 private:
  void run() {
    using Clock = std::chrono::steady_clock;
    while (running_) {
      auto start = Clock::now();
      for (int i = 0; i < 20000; ++i) sink_ = sink_ * 0.999 + i;
      int64_t took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
      quickest_ = std::min<int64_t>(quickest_, took);
      longest_ = std::max<int64_t>(longest_, took);
      std::this_thread::sleep_for(std::chrono::milliseconds(23));
    }
  }

  std::atomic<bool> running_{true};
  std::atomic<int64_t> quickest_{INT64_MAX};
  std::atomic<int64_t> longest_{0};
  volatile double sink_ = 0;
  std::thread thread_;
};

}  // namespace soak_probe
