// The longest output callback while the main thread loads large files: a
// thread pulls a 1024-frame block every 23.2 ms, as the output would, with a
// module and an MPEG stream playing, while the main thread opens a
// five-minute MPEG stream and loads a 4 MB module. Reported: the longest and
// the mean pull in microseconds (a block lasts 23220), and the pulls in which
// the stream had no decoded audio ready.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "music_fixtures.h"
#include "sound_kit/mixer.h"
#include "sound_kit/sound_kit.h"

namespace {

struct Media {
  std::string song;
  std::string bigModule;
  std::string minute;
  std::string fiveMinutes;
};

mod_writer::Module bigModule() {
  mod_writer::Module song = music_fixtures::testSong();
  song.samples.clear();
  for (uint32_t i = 0; i < 31; ++i) song.samples.push_back({"noise", mod_writer::noiseBurst(131070, 100, i + 1)});
  return song;
}

const Media& media() {
  static Media files = [] {
    const std::string& folder = music_fixtures::scratchFolder();
    Media written{folder + "/song.mod", folder + "/big.mod", folder + "/minute.mp3", folder + "/five.mp3"};
    mod_writer::writeModFile(music_fixtures::testSong(), written.song);
    mod_writer::writeModFile(bigModule(), written.bigModule);
    const int mpeg = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    music_fixtures::writeMusic(written.minute, mpeg, 44100, 60.0);
    music_fixtures::writeMusic(written.fiveMinutes, mpeg, 44100, 300.0);
    return written;
  }();
  return files;
}

void BM_LongestCallbackDuringLoads(benchmark::State& state) {
  const Media& files = media();
  vorami_kitOpenWithoutOutput();
  FMUSIC_MODULE* song = FMUSIC_LoadSong(files.song.c_str());
  FSOUND_STREAM* stream = FSOUND_Stream_Open(files.minute.c_str(), FSOUND_MPEGACCURATE, 0, 0);
  FMUSIC_PlaySong(song);
  FSOUND_Stream_Play(FSOUND_FREE, stream);

  std::atomic<bool> running{true};
  double longest = 0;
  double total = 0;
  int pulls = 0;
  int starved = 0;
  std::thread output([&] {
    std::vector<int16_t> block(2048);
    auto next = std::chrono::steady_clock::now();
    while (running) {
      int before = FSOUND_Stream_GetTime(stream);
      auto start = std::chrono::steady_clock::now();
      vorami_kitMixBlock(block.data(), 1024);
      double micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      longest = std::max(longest, micros);
      total += micros;
      ++pulls;
      if (FSOUND_Stream_GetTime(stream) == before && before < FSOUND_Stream_GetLengthMs(stream)) ++starved;
      next += std::chrono::microseconds(23220);
      std::this_thread::sleep_until(next);
    }
  });
  for (auto _ : state) {
    FSOUND_Stream_Close(FSOUND_Stream_Open(files.fiveMinutes.c_str(), FSOUND_MPEGACCURATE, 0, 0));
    FMUSIC_FreeSong(FMUSIC_LoadSong(files.bigModule.c_str()));
  }
  running = false;
  output.join();
  state.counters["longest_us"] = longest;
  state.counters["mean_us"] = pulls ? total / pulls : 0;
  state.counters["starved_pulls"] = starved;
  state.counters["pulls"] = pulls;
  FSOUND_Close();
}
BENCHMARK(BM_LongestCallbackDuringLoads)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
