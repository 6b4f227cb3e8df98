// The CPU time the sound kit's threads spend on 12 s of a module and a
// 192 kb/s MPEG stream with the spectrum on, played in real time through
// SDL's dummy output, against libopenmpt and mpg123 decoding the same audio
// alone in one thread; and the threads' CPU time while nothing is loaded.
// Reported in milliseconds of CPU: `decoders_ms`, `threads_ms` (every thread
// but the main one, by name as well) and their `ratio`; and each thread's
// CPU time per second with the kit open and nothing loaded (`idle_..._ms_per_s`).
// `wakeups_ms` is what a thread that does nothing but wake once a block for
// the same 12 s costs: the floor of any output thread on this machine, which
// `ratio_above_wakeups` leaves out.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "music_fixtures.h"
#include "sound_kit/sound_kit.h"

namespace {

constexpr double kSeconds = 12;

struct Media {
  std::string song;
  std::string stream;
};

const Media& media() {
  static Media files = [] {
    const std::string& folder = music_fixtures::scratchFolder();
    Media written{folder + "/song.mod", folder + "/stream.mp3"};
    mod_writer::writeModFile(music_fixtures::testSong(), written.song);
    // libsndfile sets a constant 320 - 288 * compression kb/s: 192 kb/s.
    music_fixtures::writeMusic(written.stream, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, kSeconds,
                               128.0 / 288.0);
    return written;
  }();
  return files;
}

double threadCpuMs() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// CPU milliseconds of every thread of the process but the calling one, by name.
std::map<std::string, double> otherThreadsCpuMs() {
  std::map<std::string, double> byName;
  const std::string self = std::to_string(gettid());
  DIR* tasks = opendir("/proc/self/task");
  while (dirent* entry = readdir(tasks)) {
    const std::string id = entry->d_name;
    if (id == "." || id == ".." || id == self) continue;
    std::ifstream schedstat("/proc/self/task/" + id + "/schedstat");
    std::ifstream comm("/proc/self/task/" + id + "/comm");
    double nanoseconds = 0;
    std::string name;
    if (schedstat >> nanoseconds && std::getline(comm, name)) byName[name] += nanoseconds * 1e-6;
  }
  closedir(tasks);
  return byName;
}

// libopenmpt renders 12 s in the mixer's block size and mpg123 decodes the
// whole stream, as the kit asks them to.
double decodersAloneMs(const Media& files) {
  const double started = threadCpuMs();
  std::ifstream songFile(files.song, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(songFile)), std::istreambuf_iterator<char>());
  openmpt_module_initial_ctl settings[] = {{"play.at_end", "continue"}, {nullptr, nullptr}};
  openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr,
                                                              nullptr, nullptr, nullptr, settings);
  std::vector<float> block(1024 * 2);
  for (int64_t done = 0; done < int64_t(kSeconds * 44100);)
    done += int64_t(openmpt_module_read_interleaved_float_stereo(module, 44100, 1024, block.data()));
  openmpt_module_destroy(module);

  mpg123_handle* mpeg = mpg123_new(nullptr, nullptr);
  mpg123_param(mpeg, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_STEREO | MPG123_FORCE_FLOAT | MPG123_GAPLESS, 0);
  mpg123_format_none(mpeg);
  mpg123_format(mpeg, 44100, MPG123_STEREO, MPG123_ENC_FLOAT_32);
  mpg123_open(mpeg, files.stream.c_str());
  size_t got = 0;
  for (int result = MPG123_OK; result == MPG123_OK || result == MPG123_NEW_FORMAT;)
    result = mpg123_read(mpeg, reinterpret_cast<unsigned char*>(block.data()), block.size() * sizeof(float), &got);
  mpg123_delete(mpeg);
  return threadCpuMs() - started;
}

// A thread that sleeps one 1024-frame block at a time, as an output's
// thread does, for a third of the run; its CPU time, scaled to the run.
double bareWakeupsMs() {
  double spent = 0;
  std::thread sleeper([&spent] {
    const double started = threadCpuMs();
    const auto block = std::chrono::microseconds(1024 * 1000000 / 44100);
    for (int blocks = 0; blocks < int(kSeconds * 44100 / 1024 / 3); ++blocks) std::this_thread::sleep_for(block);
    spent = threadCpuMs() - started;
  });
  sleeper.join();
  return spent * 3;
}

void BM_SoundThreadsAgainstDecoders(benchmark::State& state) {
  const Media& files = media();
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  for (auto _ : state) {
    const double decoders = decodersAloneMs(files);
    const double wakeups = bareWakeupsMs();
    if (!FSOUND_Init(44100, 32, 0)) {
      state.SkipWithError("no sound output");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the threads' start-up
    const std::map<std::string, double> idleStart = otherThreadsCpuMs();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (const auto& [name, ms] : otherThreadsCpuMs()) {
      const auto earlier = idleStart.find(name);
      state.counters["idle_" + name + "_ms_per_s"] = (ms - (earlier == idleStart.end() ? 0 : earlier->second)) / 2;
    }

    FMUSIC_MODULE* song = FMUSIC_LoadSong(files.song.c_str());
    FSOUND_STREAM* stream = FSOUND_Stream_Open(files.stream.c_str(), FSOUND_MPEGACCURATE, 0, 0);
    FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), true);
    const std::map<std::string, double> before = otherThreadsCpuMs();
    FMUSIC_PlaySong(song);
    FSOUND_Stream_Play(FSOUND_FREE, stream);
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
    const std::map<std::string, double> after = otherThreadsCpuMs();
    FSOUND_Close();

    double threads = 0;
    for (const auto& [name, ms] : after) {
      const auto earlier = before.find(name);
      const double spent = ms - (earlier == before.end() ? 0 : earlier->second);
      state.counters[name + "_ms"] = spent;
      threads += spent;
    }
    state.counters["decoders_ms"] = decoders;
    state.counters["threads_ms"] = threads;
    state.counters["ratio"] = threads / decoders;
    state.counters["wakeups_ms"] = wakeups;
    state.counters["ratio_above_wakeups"] = (threads - wakeups) / decoders;
    std::ifstream streamFile(files.stream, std::ios::binary | std::ios::ate);
    state.counters["stream_kbps"] = double(streamFile.tellg()) * 8 / kSeconds / 1000;
  }
}
BENCHMARK(BM_SoundThreadsAgainstDecoders)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
