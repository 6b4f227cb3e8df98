// getSoundFFT against the floor of building its 512-number table alone, the
// cost of the kit's analysis of one mixed block, and its share of the mixer's
// time for a playing module.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ground/lua_api.h"
#include "mod_writer.h"
#include "music/fft_data.h"
#include "sound_kit/analyser.h"
#include "sound_kit/mixer.h"
#include "sound_kit/sound_kit.h"

namespace {

constexpr int kBlock = 1024;
constexpr double kPi = 3.14159265358979323846;

// A block of music-like mix: a few partials over a constant offset.
std::vector<float> musicBlock() {
  std::vector<float> stereo(2 * kBlock);
  for (int i = 0; i < kBlock; ++i) {
    double t = i / 44100.0;
    double v = 0.05 + 0.3 * std::sin(2 * kPi * 110 * t) + 0.2 * std::sin(2 * kPi * 1375 * t) +
               0.1 * std::sin(2 * kPi * 7040 * t);
    stereo[2 * i] = stereo[2 * i + 1] = static_cast<float>(v);
  }
  return stereo;
}

// Switches the unit on and gives it one analysis with a non-zero bin 0, so
// getSoundFFT does its whole blend each call.
void primeSpectrum() {
  vorami_startSpectrum();
  std::vector<float> block = musicBlock();
  vorami_kitAnalyseMix(block.data(), kBlock);
}

// The handler the spectrum topic registers as getSoundFFT, called directly.
lua_CFunction getSoundFFTHandler() {
  for (int i = 0; i < vorami_spectrumTopic.count; ++i)
    if (std::string(vorami_spectrumTopic.functions[i].name) == "getSoundFFT")
      return vorami_spectrumTopic.functions[i].handler;
  return nullptr;
}

void BM_GetSoundFFT(benchmark::State& state) {
  primeSpectrum();
  const lua_CFunction getSoundFFT = getSoundFFTHandler();
  lua_State* lua = luaL_newstate();
  for (auto _ : state) {
    getSoundFFT(lua);
    lua_pop(lua, 1);
  }
  lua_close(lua);
  vorami_kitResetSpectrum();
}
BENCHMARK(BM_GetSoundFFT);

// The same table with nothing else: no spectrum read, no blend.
void BM_TableFloor(benchmark::State& state) {
  lua_State* lua = luaL_newstate();
  for (auto _ : state) {
    lua_createtable(lua, 0, 0);
    for (int k = 1; k <= SPECTRUM_BANDS; ++k) {
      lua_pushnumber(lua, vorami_spectrumState().bands[k - 1]);
      lua_rawseti(lua, -2, k);
    }
    lua_pop(lua, 1);
  }
  lua_close(lua);
}
BENCHMARK(BM_TableFloor);

void BM_BlendOnly(benchmark::State& state) {
  primeSpectrum();
  const float* raw = FSOUND_DSP_GetSpectrum();
  for (auto _ : state) {
    vorami_blendSpectrum(raw);
    benchmark::DoNotOptimize(vorami_spectrumState().bands);
  }
  vorami_kitResetSpectrum();
}
BENCHMARK(BM_BlendOnly);

// One 1024-frame block through the analyser: mono fold, transform, magnitudes.
// A block lasts 23.2 ms of audio.
void BM_AnalyseBlock(benchmark::State& state) {
  FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), true);
  std::vector<float> block = musicBlock();
  for (auto _ : state) {
    vorami_kitAnalyseMix(block.data(), kBlock);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  vorami_kitResetSpectrum();
}
BENCHMARK(BM_AnalyseBlock);

// Four channels of looping notes, written to a temporary file.
std::string writeBusyModule() {
  mod_writer::Module song;
  song.samples.push_back({"sine", mod_writer::sineWave(256, 64, 100)});
  song.samples[0].loopLength = 256;
  song.samples.push_back({"noise", mod_writer::noiseBurst(4000, 90)});
  mod_writer::Pattern& pattern = song.addPattern();
  const char* notes[] = {"C-2", "E-2", "G-2", "C-3"};
  for (int row = 0; row < mod_writer::kRows; row += 4)
    for (int channel = 0; channel < 4; ++channel)
      pattern.at(row, channel) = mod_writer::play(notes[(row / 4 + channel) % 4], channel == 3 ? 2 : 1);
  song.orders = {0};
  char path[] = "/tmp/vorami_fft_bench_XXXXXX";
  int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  if (fd < 0 || !mod_writer::writeModFile(song, path)) std::abort();
  return path;
}

// One 1024-frame pull of the mixer with a module playing; argument 1 with
// the spectrum unit on, 0 with it off. The difference is the analysis' share.
void BM_MixBlockWithModule(benchmark::State& state) {
  std::string path = writeBusyModule();
  if (!vorami_kitOpenWithoutOutput()) std::abort();
  FMUSIC_MODULE* module = FMUSIC_LoadSong(path.c_str());
  if (!module) std::abort();
  FMUSIC_PlaySong(module);
  FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), state.range(0) != 0);
  std::vector<int16_t> out(2 * kBlock);
  for (auto _ : state) {
    vorami_kitMixBlock(out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  FSOUND_Close();
  unlink(path.c_str());
}
BENCHMARK(BM_MixBlockWithModule)->Arg(0)->Arg(1);

}  // namespace
