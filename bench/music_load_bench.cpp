// Opening a five-minute MPEG audio stream, its exact length found by a scan,
// beside libmpg123's own scan of the same file.
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <string>

#include "music_fixtures.h"
#include "sound_kit/sound_kit.h"

namespace {

// The file is written on the first call and its path kept in a static, so both benchmarks read the
// same file and neither times the encoding, as each calls this before its loop.
const std::string& fiveMinutes() {
  static std::string path = [] {
    std::string file = music_fixtures::scratchFolder() + "/five.mp3";
    music_fixtures::writeMusic(file, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 300.0);
    return file;
  }();
  return path;
}

void BM_OpenFiveMinuteMpegStream(benchmark::State& state) {
  const std::string& path = fiveMinutes();
  vorami_kitOpenWithoutOutput();
  for (auto _ : state) {
    FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), FSOUND_MPEGACCURATE, 0, 0);
    benchmark::DoNotOptimize(FSOUND_Stream_GetLengthMs(stream));
    // Closing stays outside the timing, so the figure covers only the opening and the length
    // query.
    state.PauseTiming();
    FSOUND_Stream_Close(stream);
    state.ResumeTiming();
  }
  FSOUND_Close();
}
BENCHMARK(BM_OpenFiveMinuteMpegStream)->Unit(benchmark::kMillisecond);

void BM_Libmpg123ScanAlone(benchmark::State& state) {
  const std::string& path = fiveMinutes();
  for (auto _ : state) {
    mpg123_handle* decoder = mpg123_new(nullptr, nullptr);
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_open(decoder, path.c_str());
    // Without the scan mpg123_length may return only an estimate; after it the length is exact.
    mpg123_scan(decoder);
    benchmark::DoNotOptimize(mpg123_length(decoder));
    // Unlike the stream's close above, this teardown is timed, as is creating the decoder.
    mpg123_delete(decoder);
  }
}
BENCHMARK(BM_Libmpg123ScanAlone)->Unit(benchmark::kMillisecond);

}  // namespace
