// What a capture costs: the real binary capturing the showcase at its own
// size and 60 fps, as capture time over demo time, and the PNG encoding of
// one such frame on one thread. Run on a display (xvfb-run -a for none).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_paths.h"
#include "run/capture/png_frames.h"

extern char** environ;

namespace {

constexpr double kDemoSeconds = 20;

// The showcase's whole run: set-up, its three-second pause, and flight.
void CaptureShowcase(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run -a");
    return;
  }
  std::string out = (std::filesystem::temp_directory_path() / "vorami-capture-bench").string();
  std::string seconds = std::to_string(kDemoSeconds);
  std::vector<std::string> words = {kVoramiBinary, "--capture", out,
                                    "--seconds",   seconds,     std::string(kSourceDir) + "/examples/showcase"};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  double wall = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    int status = 0;
    if (posix_spawn(&child, kVoramiBinary, nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the capture failed");
      break;
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::filesystem::remove_all(out);
  if (state.iterations() > 0)
    state.counters["capture_over_demo_time"] = wall / double(state.iterations()) / kDemoSeconds;
}
BENCHMARK(CaptureShowcase)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

// A frame of the showcase's size with smooth shading and some detail, as
// the scenes are; what one worker spends on one frame.
void EncodeShowcaseFrame(benchmark::State& state) {
  CapturedPicture picture;
  picture.width = 800;
  picture.height = 600;
  picture.bgrx.resize(size_t(800) * 600 * 4);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      uint8_t* pixel = &picture.bgrx[(size_t(y) * 800 + size_t(x)) * 4];
      pixel[0] = uint8_t(y / 3);
      pixel[1] = uint8_t((x * y) % 97 < 8 ? 255 : x / 4);
      pixel[2] = uint8_t((x + y) / 6);
    }
  std::string path = (std::filesystem::temp_directory_path() / "vorami-bench-frame.png").string();
  std::string failure;
  for (auto _ : state) benchmark::DoNotOptimize(vorami_writePng(path, picture, failure));
  std::filesystem::remove(path);
  state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(EncodeShowcaseFrame)->Unit(benchmark::kMillisecond);

}  // namespace
