// Runs a demo with every sound kind playing for a long time and checks that
// the engine holds up: memory stays flat, the audio callback stays short,
// and every sound's position keeps pace.
//
//   soak [--minutes M] [--seconds S]     (default one minute)
//
// The engine runs in this process as the program runs it, on whatever
// display there is (xvfb-run gives one) and with SDL's dummy audio driver
// unless SDL_AUDIODRIVER says otherwise. The figures go to standard output;
// the exit status is 0 when everything held, 1 with a "soak: FAILED" line
// for each check that did not.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "run/run.h"
#include "script/script_host.h"
#include "soak_demo.h"
#include "soak_probe.h"
#include "sound_kit/device.h"
#include "sound_kit/format.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kBlockMs = 1024 * 1000.0 / KIT_MIX_RATE;  // 23.22
constexpr double kLongestCallbackMicros = kBlockMs * 1000 / 4;
constexpr double kMemoryGrowthLimitMb = 1.0;
// A sound's position moves once per output block and is read once per
// frame; a longer pause than this means it stood still.
constexpr double kStandStillLimitMs = 500;
// The module counts every block the output mixed, so it shows the output's
// pace. SDL's dummy driver sleeps a rounded-down 23 ms after each block, on
// top of the callback and the wake-up, which makes it run a few percent
// slower than the wall clock (2% with an empty callback, 6% on a busy
// machine): the module may differ from the wall clock by this share.
constexpr double kOutputPaceShare = 0.10;
// What the reads' granularity allows between two sounds or against the clock.
constexpr double kSlackMs = 100;

constexpr double kMegabyte = 1024.0 * 1024.0;

// What the heap has handed out and not had back: the measure of a leak.
// Resident memory is reported beside it but not judged, since start-up
// tells the allocator to keep freed memory for the next frame.
double allocatedMegabytes() {
  const struct mallinfo2 heap = mallinfo2();
  return double(heap.uordblks + heap.hblkhd) / kMegabyte;
}

double residentMegabytes() {
  long pages = 0, resident = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(statm);
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / kMegabyte;
}

double secondsFromArguments(int argc, char* argv[]) {
  double seconds = 60;
  for (int i = 1; i < argc; ++i) {
    bool minutes = std::strcmp(argv[i], "--minutes") == 0;
    if ((minutes || std::strcmp(argv[i], "--seconds") == 0) && i + 1 < argc) {
      seconds = std::atof(argv[++i]) * (minutes ? 60 : 1);
    } else {
      std::fprintf(stderr, "usage: soak [--minutes M] [--seconds S]\n");
      std::exit(2);
    }
  }
  if (!(seconds > 0)) {
    std::fprintf(stderr, "soak: the run must last longer than 0 seconds\n");
    std::exit(2);
  }
  return seconds;
}

// Calls one of the demo's global functions that return a number per sound;
// empty when the script cannot say.
std::vector<double> perSound(const char* function) {
  const int count = int(soak_demo::kSounds.size());
  int top = lua_gettop(vorami_scriptHost.lua);
  std::vector<double> values;
  lua_getfield(vorami_scriptHost.lua, LUA_GLOBALSINDEX, function);
  if (lua_pcall(vorami_scriptHost.lua, 0, count, 0) == 0)
    for (int i = 0; i < count; ++i) values.push_back(lua_tonumber(vorami_scriptHost.lua, top + 1 + i));
  lua_settop(vorami_scriptHost.lua, top);
  return values;
}

double secondsSince(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// One sound's progress over the measured part of the run.
struct Track {
  double firstMs = 0, lastMs = 0;
  double firstReplays = 0, lastReplays = 0;
  double lastMoveAt = 0;  // seconds into the measure
  double longestStillMs = 0;

  double advancedMs() const { return lastMs - firstMs; }
  double replays() const { return lastReplays - firstReplays; }
  void note(double played, double replays, double at) {
    if (played != lastMs) lastMoveAt = at;
    longestStillMs = std::max(longestStillMs, (at - lastMoveAt) * 1000);
    lastMs = played;
    lastReplays = replays;
  }
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// What the sampling once a second during the measure found.
struct Samples {
  std::vector<double> allocatedMb, residentMb;
  std::vector<double> longestCallbackMicros;  // the longest in each second

  void start() {
    allocatedMb.push_back(allocatedMegabytes());
    residentMb.push_back(residentMegabytes());
    vorami_kitResetLongestCallback();
  }
  void take() {
    allocatedMb.push_back(allocatedMegabytes());
    residentMb.push_back(residentMegabytes());
    longestCallbackMicros.push_back(double(vorami_kitLongestCallbackMicros()));
    vorami_kitResetLongestCallback();
  }
  double longestCallback() const {
    return *std::max_element(longestCallbackMicros.begin(), longestCallbackMicros.end());
  }
};

struct Verdict {
  bool ok = true;
  void fail(const std::string& what) {
    std::printf("soak: FAILED: %s\n", what.c_str());
    ok = false;
  }
};

std::string format(const char* pattern, double a, double b = 0, double c = 0) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, a, b, c);
  return text;
}

void judgeTracks(const std::vector<Track>& tracks, double measuredMs, double longestFrameMs, Verdict& verdict) {
  const Track& module = tracks[0];
  for (size_t i = 0; i < tracks.size(); ++i) {
    const Track& track = tracks[i];
    const std::string& name = soak_demo::kSounds[i];
    std::printf("%s: played %.0f ms in %.0f ms of wall clock (%+.2f%%), %.0f replays, longest stand-still %.0f ms\n",
                name.c_str(), track.advancedMs(), measuredMs, 100 * (track.advancedMs() - measuredMs) / measuredMs,
                track.replays(), track.longestStillMs);
    if (track.longestStillMs > kStandStillLimitMs)
      verdict.fail(name + format(" stood still for %.0f ms (limit %.0f ms)", track.longestStillMs, kStandStillLimitMs));
  }
  if (std::abs(module.advancedMs() - measuredMs) > kSlackMs + kOutputPaceShare * measuredMs)
    verdict.fail(format("the output drifted: the module played %.0f ms in %.0f ms of wall clock", module.advancedMs(),
                        measuredMs));
  // Streams follow the same output. Each replay of a stream waits up to a
  // frame for the script to see the end and a block or two for the decoder
  // to start again; each replay of the module may drop one block.
  for (size_t i = 1; i < tracks.size(); ++i) {
    const Track& stream = tracks[i];
    const std::string& name = soak_demo::kSounds[i];
    double behind = module.advancedMs() - stream.advancedMs();
    double mayLag = kSlackMs + stream.replays() * (longestFrameMs + 2 * kBlockMs);
    double mayLead = kSlackMs + module.replays() * kBlockMs;
    if (behind > mayLag)
      verdict.fail(name + format(" fell %.0f ms behind the module (allowed %.0f ms)", behind, mayLag));
    else if (-behind > mayLead)
      verdict.fail(name + format(" ran %.0f ms ahead of the module (allowed %.0f ms)", -behind, mayLead));
  }
}

// A callback that is long again and again is the engine's; so is a long
// one while the machine itself ran steadily. A single long one on a machine
// that stalled a fixed task just as long is only reported, unless a real
// sound server plays: its callbacks run on a thread of their own at its
// pace, as on a user's desktop, and the longest of the run must fit.
void judgeCallbacks(const Samples& samples, double machineStallMicros, Verdict& verdict) {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  const bool soundServer = driver && (std::strcmp(driver, "pulseaudio") == 0 || std::strcmp(driver, "pipewire") == 0);
  double longest = samples.longestCallback();
  double typical = median(samples.longestCallbackMicros);
  std::printf(
      "longest audio callback: %.0f us of processor time, in half the seconds at most %.0f us (a block of 1024 "
      "frames lasts %.0f us, limit %.0f us); the machine stalled a fixed task by up to %.0f us\n",
      longest, typical, kBlockMs * 1000, kLongestCallbackMicros, machineStallMicros);
  if (typical > kLongestCallbackMicros)
    verdict.fail(
        format("audio callbacks were long again and again: in half the seconds one took %.0f us or more "
               "(limit %.0f us)",
               typical, kLongestCallbackMicros));
  else if (longest > kLongestCallbackMicros && soundServer)
    verdict.fail(format("the longest audio callback took %.0f us (limit %.0f us) on the sound server's thread", longest,
                        kLongestCallbackMicros));
  else if (longest > kLongestCallbackMicros && machineStallMicros < kLongestCallbackMicros)
    verdict.fail(format("the longest audio callback took %.0f us (limit %.0f us) while the machine ran steadily",
                        longest, kLongestCallbackMicros));
  else if (longest > kLongestCallbackMicros)
    std::printf("note: a callback over the limit fell among the machine's own stalls\n");
}

}  // namespace

int main(int argc, char* argv[]) {
  const double runSeconds = secondsFromArguments(argc, argv);
  const double warmUpSeconds = std::min(std::max(10.0, 0.15 * runSeconds), 0.5 * runSeconds);
  setenv("SDL_AUDIODRIVER", "dummy", 0);

  const std::string& folder = music_fixtures::scratchFolder();
  if (folder.empty() || !soak_demo::writeDemo(folder) || chdir(folder.c_str()) != 0) {
    std::printf("soak: FAILED: cannot write the demo into a scratch folder\n");
    return 1;
  }
  if (!vorami_init() || !vorami_runScript("demo.lua") || perSound("soakPlayed").empty()) {
    std::printf("soak: FAILED: the demo did not start\n");
    vorami_end();
    return 1;
  }

  const Clock::time_point begin = Clock::now();
  while (!vorami_hasFinished() && secondsSince(begin) < warmUpSeconds) vorami_render();

  soak_probe::StallProbe probe;
  Samples samples;
  samples.start();
  std::vector<Track> tracks(soak_demo::kSounds.size());
  std::vector<double> played = perSound("soakPlayed"), replays = perSound("soakReplays");
  for (size_t i = 0; i < tracks.size(); ++i) {
    tracks[i].firstMs = tracks[i].lastMs = played[i];
    tracks[i].firstReplays = tracks[i].lastReplays = replays[i];
  }
  const Clock::time_point measured = Clock::now();
  long frames = 0;
  double longestFrameMs = 0, lastFrameAt = 0, nextSampleAt = 1;
  while (!vorami_hasFinished() && secondsSince(begin) < runSeconds) {
    vorami_render();
    ++frames;
    double at = secondsSince(measured);
    longestFrameMs = std::max(longestFrameMs, (at - lastFrameAt) * 1000);
    lastFrameAt = at;
    played = perSound("soakPlayed");
    replays = perSound("soakReplays");
    for (size_t i = 0; i < tracks.size() && i < played.size() && i < replays.size(); ++i)
      tracks[i].note(played[i], replays[i], at);
    if (at >= nextSampleAt) {
      samples.take();
      nextSampleAt += 1;
    }
  }
  samples.take();
  const double measuredMs = secondsSince(measured) * 1000;
  const double machineStall = probe.longestStallMicros();
  const bool quitEarly = vorami_hasFinished();
  vorami_end();

  std::printf(
      "soak: %.0f s, measured over the last %.0f s after %.0f s of warm-up: %ld frames (%.0f a second, "
      "longest %.0f ms)\n",
      runSeconds, measuredMs / 1000, warmUpSeconds, frames, frames / (measuredMs / 1000), longestFrameMs);
  const double startMb = samples.allocatedMb.front(), endMb = samples.allocatedMb.back();
  const double growth = endMb - startMb;
  std::printf("memory allocated: %.2f MB after warm-up, %.2f MB at the end (%+.2f MB); resident: %.2f MB, %.2f MB\n",
              startMb, endMb, growth, samples.residentMb.front(), samples.residentMb.back());
  Verdict verdict;
  if (quitEarly) verdict.fail("the demo ended before the time was up");
  if (growth > kMemoryGrowthLimitMb)
    verdict.fail(
        format("allocated memory grew by %.2f MB after warm-up (limit %.0f MB)", growth, kMemoryGrowthLimitMb));
  judgeCallbacks(samples, machineStall, verdict);
  judgeTracks(tracks, measuredMs, longestFrameMs, verdict);
  std::printf("soak: %s\n", verdict.ok ? "ok" : "FAILED");
  return verdict.ok ? 0 : 1;
}
