// The mixer's CPU time per second of audio for one module plus one MPEG
// stream, beside libopenmpt and libmpg123 decoding the same files alone:
// the kit's whole cost (mixing and decoding ahead, every thread) divided by
// the two libraries' is the figure to watch.
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>

#include <chrono>
#include <string>
#include <vector>

#include "music_fixtures.h"
#include "sound_kit/mixer.h"
#include "sound_kit/sound_kit.h"
#include "sound_kit/streamer.h"

namespace {

// Each of the four benchmarks produces about one second of audio per iteration from the same two
// files, so their milliseconds compare directly. The two kit runs start module and stream
// together, then alternate decoding ahead with mixing a block, and replay the stream once it has
// ended. They differ in what is timed: the CPU time of the whole process, or the mixing call
// alone. The two library runs each decode one file into a buffer that the next block overwrites.
constexpr int kSecond = 44100;
// A second is not a whole number of blocks: 43 of them make 44032 frames, so the last is cut to
// the remaining 68.
constexpr int kBlock = 1024;

// A module with a note on every channel of every row, and a minute of MPEG
// audio at 160 kbit/s, written once per run.
struct Media {
  std::string module;
  std::string stream;
};

mod_writer::Module busySong() {
  using namespace mod_writer;
  Module song;
  song.samples.push_back({"square", squareWave(128, 32, 60)});
  song.samples.push_back({"sine", sineWave(512, 64, 90)});
  song.samples.push_back({"noise", noiseBurst(4000, 90)});
  song.samples[0].loopLength = 128;
  song.samples[1].loopLength = 512;
  const char* notes[] = {"C-2", "E-2", "G-2", "C-3", "A-1", "F-2", "D-2", "B-1"};
  for (int p = 0; p < 4; ++p) {
    Pattern& pattern = song.addPattern();
    // In pattern 1, row 5, channel 0 takes note 5 / 4 + 1 = 2 (G-2), channel 1 note 5 / 2 + 3 = 5
    // (F-2) and channel 3 note 5 + 1 = 6 (D-2).
    for (int row = 0; row < 64; ++row) {
      pattern.at(row, 0) = play(notes[(row / 4 + p) % 8], 1, kVibrato, 0x44);
      pattern.at(row, 1) = play(notes[(row / 2 + p * 3) % 8], 2);
      pattern.at(row, 2) = play(row % 4 ? "C-3" : "C-1", 3);
      pattern.at(row, 3) = play(notes[(row + p) % 8], 2, kVolumeSlide, 0x02);
    }
  }
  song.orders = {0, 1, 2, 3};
  return song;
}

// The files are written on the first call, which comes before the timed loop in each benchmark, so
// encoding is in no measurement.
const Media& media() {
  static Media files = [] {
    const std::string& folder = music_fixtures::scratchFolder();
    Media written{folder + "/busy.mod", folder + "/minute.mp3"};
    mod_writer::writeModFile(busySong(), written.module);
    music_fixtures::writeMusic(written.stream, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 60.0);
    return written;
  }();
  return files;
}

struct KitPlaying {
  FMUSIC_MODULE* module;
  FSOUND_STREAM* stream;
};

KitPlaying startKit() {
  vorami_kitOpenWithoutOutput();
  KitPlaying kit{FMUSIC_LoadSong(media().module.c_str()),
                 FSOUND_Stream_Open(media().stream.c_str(), FSOUND_MPEGACCURATE, 0, 0)};
  FMUSIC_PlaySong(kit.module);
  FSOUND_Stream_Play(FSOUND_FREE, kit.stream);
  return kit;
}

// An ended stream stands at its full length. Without the replay, iterations past the minute would
// run with no stream to decode.
void keepStreamPlaying(const KitPlaying& kit) {
  if (FSOUND_Stream_GetTime(kit.stream) == FSOUND_Stream_GetLengthMs(kit.stream))
    FSOUND_Stream_Play(FSOUND_FREE, kit.stream);
}

// One second of the kit: decoding ahead and mixing, on every thread.
void BM_KitModuleAndStream(benchmark::State& state) {
  KitPlaying kit = startKit();
  std::vector<int16_t> out(kBlock * 2);
  for (auto _ : state) {
    for (int done = 0; done < kSecond; done += kBlock) {
      vorami_kitFillStreams();
      vorami_kitMixBlock(out.data(), std::min(kBlock, kSecond - done));
    }
    keepStreamPlaying(kit);
  }
  // The benchmark library may call this function several times to settle on an iteration count, so
  // each call closes the kit it opened.
  FSOUND_Close();
}
// Counts the CPU time of all threads; the default covers the benchmark's own thread and would miss
// decoding done on others.
BENCHMARK(BM_KitModuleAndStream)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The same second, timing only what the output callback does.
void BM_KitCallbackShare(benchmark::State& state) {
  KitPlaying kit = startKit();
  std::vector<int16_t> out(kBlock * 2);
  for (auto _ : state) {
    double seconds = 0;
    for (int done = 0; done < kSecond; done += kBlock) {
      vorami_kitFillStreams();
      auto start = std::chrono::steady_clock::now();
      vorami_kitMixBlock(out.data(), std::min(kBlock, kSecond - done));
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Manual timing reports this sum alone, so the filling before each block is left out.
    state.SetIterationTime(seconds);
    keepStreamPlaying(kit);
  }
  FSOUND_Close();
}
BENCHMARK(BM_KitCallbackShare)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LibopenmptAlone(benchmark::State& state) {
  const std::vector<uint8_t> bytes = music_fixtures::readFile(media().module);
  openmpt_module* module =
      openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr,
                                         openmpt_error_func_ignore, nullptr, nullptr, nullptr, nullptr);
  // -1 repeats the song without end; otherwise reads past its end would return no frames and cost
  // next to nothing.
  openmpt_module_set_repeat_count(module, -1);
  std::vector<float> out(kBlock * 2);
  for (auto _ : state)
    for (int done = 0; done < kSecond; done += kBlock)
      openmpt_module_read_interleaved_float_stereo(module, kSecond, size_t(std::min(kBlock, kSecond - done)),
                                                   out.data());
  openmpt_module_destroy(module);
}
BENCHMARK(BM_LibopenmptAlone)->Unit(benchmark::kMillisecond);

void BM_Libmpg123Alone(benchmark::State& state) {
  mpg123_handle* decoder = mpg123_new(nullptr, nullptr);
  mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0);
  mpg123_open(decoder, media().stream.c_str());
  // Walks the whole file now, so that the timed loop does not pay for it.
  mpg123_scan(decoder);
  std::vector<float> out(kBlock * 2);
  for (auto _ : state) {
    for (int done = 0; done < kSecond;) {
      size_t bytes = 0;
      // A read can return less than a full buffer, so progress is counted from the bytes that
      // came: 8192 bytes are 1024 stereo float frames.
      if (mpg123_read(decoder, reinterpret_cast<unsigned char*>(out.data()), out.size() * sizeof(float), &bytes) ==
          MPG123_DONE)
        mpg123_seek(decoder, 0, SEEK_SET);
      done += int(bytes / (2 * sizeof(float)));
    }
  }
  mpg123_delete(decoder);
}
BENCHMARK(BM_Libmpg123Alone)->Unit(benchmark::kMillisecond);

}  // namespace
