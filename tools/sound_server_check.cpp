// Plays through a real sound server and checks what it records: a tone
// comes out at its level, pitch and length, the module's position keeps
// pace with the part of the song heard, and the time a script reads is
// measured against the moment its sample is heard.
//
//   sound_server_check [--seconds S]     (module pace over S seconds, 60)
//
// Run it under tools/with_sound_server.sh, which starts a private server
// with a null sink and names its monitor in VORAMI_CAPTURE_SOURCE; parecord
// records that monitor. The engine runs in this process on whatever display
// there is (xvfb-run gives one); `vorami --capture`, beside this program's
// folder, renders the song that the recording is matched against. Figures
// go to standard output; the exit status is 0 when every check held, 1 with
// a "sound: FAILED" line for each one that did not.
#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "music_fixtures.h"
#include "run/run.h"
#include "script/script_host.h"
#include "sound_kit/format.h"

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point kStart = Clock::now();

constexpr double kRate = KIT_MIX_RATE;
constexpr double kBlockMs = 1024 * 1000.0 / kRate;
constexpr int64_t kToneFrames = 2 * 44100;

double now() { return std::chrono::duration<double>(Clock::now() - kStart).count(); }

// parecord on the monitor, its raw stereo samples read as they come, each
// read noting when it came and how many frames had come by then.
class Recorder {
 public:
  bool start(const char* source) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(pipeEnds[1], 1);
      close(pipeEnds[0]);
      const std::string device = std::string("--device=") + source;
      execlp("parecord", "parecord", "--raw", "--format=s16le", "--rate=44100", "--channels=2", device.c_str(),
             "--latency-msec=5", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipeEnds[1]);
    if (pid_ < 0) return false;
    fd_ = pipeEnds[0];
    reader_ = std::thread([this] { read(); });
    return true;
  }
  void stop() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (reader_.joinable()) reader_.join();
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    if (fd_ >= 0) close(fd_);
  }
  int64_t framesBy(double at) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto after = std::upper_bound(marks_.begin(), marks_.end(), at, [](double t, const Mark& m) { return t < m.at; });
    return after == marks_.begin() ? 0 : std::prev(after)->frames;
  }
  // When frame `frame` was heard: the read that brought it, less the frames
  // that followed it in that read.
  double heardAt(int64_t frame) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto bringing =
        std::upper_bound(marks_.begin(), marks_.end(), frame, [](int64_t f, const Mark& m) { return f < m.frames; });
    if (bringing == marks_.end()) return NAN;
    return bringing->at - double(bringing->frames - 1 - frame) / kRate;
  }
  std::vector<int16_t> left() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int16_t> channel;
    for (size_t i = 0; i + 1 < samples_.size(); i += 2) channel.push_back(samples_[i]);
    return channel;
  }

 private:
  struct Mark {
    double at;
    int64_t frames;
  };
  void read() {
    std::vector<char> buffer(4096);
    std::vector<char> pending;
    for (;;) {
      const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
      if (got <= 0) return;
      const double at = now();
      pending.insert(pending.end(), buffer.begin(), buffer.begin() + got);
      const size_t whole = pending.size() / 4 * 4;
      std::lock_guard<std::mutex> lock(mutex_);
      for (size_t i = 0; i < whole; i += 2) samples_.push_back(int16_t(uint8_t(pending[i]) | pending[i + 1] << 8));
      pending.erase(pending.begin(), pending.begin() + long(whole));
      marks_.push_back({at, int64_t(samples_.size() / 2)});
    }
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::vector<int16_t> samples_;
  std::vector<Mark> marks_;
};

struct Verdict {
  bool ok = true;
  void check(bool held, const std::string& what) {
    if (held) return;
    std::printf("sound: FAILED: %s\n", what.c_str());
    ok = false;
  }
};

double number(const char* expression) {
  const std::string code = std::string("return ") + expression;
  double value = NAN;
  if (luaL_dostring(vorami_scriptHost.lua, code.c_str()) == 0) value = lua_tonumber(vorami_scriptHost.lua, -1);
  lua_settop(vorami_scriptHost.lua, 0);
  return value;
}

void run(const char* code) {
  if (luaL_dostring(vorami_scriptHost.lua, code) != 0)
    std::printf("sound: script error: %s\n", lua_tostring(vorami_scriptHost.lua, -1));
  lua_settop(vorami_scriptHost.lua, 0);
}

// A frame of the engine, at about a demo's pace.
void frame() {
  vorami_render();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

double median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
  return values[values.size() / 2];
}

struct Read {
  double at;
  double ms;
};

// The tone as recorded: its level, pitch and length; then how far the sound
// heard lagged behind each time the script read.
void checkTone(const Recorder& recorder, const std::vector<Read>& reads, Verdict& verdict) {
  const std::vector<int16_t> left = recorder.left();
  auto loud = [](int16_t s) { return std::abs(int(s)) > 0; };
  const auto first = std::find_if(left.begin(), left.end(), loud);
  const auto last = std::find_if(left.rbegin(), left.rend(), loud);
  if (first == left.end()) {
    verdict.check(false, "the recording holds no tone");
    return;
  }
  // The tone's first sample is 0: the first one heard is its second.
  const int64_t start = (first - left.begin()) - 1, end = left.rend() - last;
  // A sink with nothing from us plays silence and then goes on where our
  // sound stopped; the tone never holds 0 for two samples running, so such
  // runs within it are the sink's and are cut out.
  constexpr size_t kSinkSilence = 64;
  std::vector<int16_t> tone;
  size_t silences = 0, silentFrames = 0, zeros = 0;
  for (int64_t i = start; i <= end; ++i) {
    const bool zero = i < end && left[size_t(i)] == 0 && i > start;
    if (zero) {
      ++zeros;
      continue;
    }
    if (zeros >= kSinkSilence) {
      ++silences;
      silentFrames += zeros;
    } else {
      tone.insert(tone.end(), zeros, 0);
    }
    zeros = 0;
    if (i < end) tone.push_back(left[size_t(i)]);
  }
  // The pitch counts whole periods between the first and the last upward
  // zero crossing.
  int peak = 0, periods = -1;
  size_t firstRise = 0, lastRise = 0;
  double squares = 0;
  for (size_t i = 0; i < tone.size(); ++i) {
    peak = std::max(peak, std::abs(int(tone[i])));
    squares += double(tone[i]) * tone[i];
    if (i > 0 && tone[i - 1] < 0 && tone[i] >= 0) {
      if (++periods == 0) firstRise = i;
      lastRise = i;
    }
  }
  const double rms = std::sqrt(squares / double(tone.size()));
  const double pitch = periods > 0 ? periods * kRate / double(lastRise - firstRise) : 0;
  std::printf(
      "tone: peak %d (half scale 16384), rms %.0f (%.0f), %.2f Hz, %zu frames (%lld); the sink played %zu "
      "silences of its own in it, %.1f ms\n",
      peak, rms, 16384 / std::sqrt(2.0), pitch, tone.size(), static_cast<long long>(kToneFrames), silences,
      double(silentFrames) * 1000 / kRate);
  verdict.check(std::abs(peak - 16384) <= 16, "the tone's level is off");
  verdict.check(std::abs(pitch - 1000) <= 1.0, "the tone's pitch is off");
  verdict.check(std::llabs(int64_t(tone.size()) - kToneFrames) <= 2, "the tone's length is off");

  std::vector<double> lags;
  for (const Read& read : reads) {
    if (read.ms <= 0 || read.ms >= 1900) continue;
    const double heard = recorder.heardAt(start + int64_t(std::llround(read.ms * kRate / 1000)));
    if (!std::isnan(heard)) lags.push_back((heard - read.at) * 1000);
  }
  std::sort(lags.begin(), lags.end());
  if (lags.empty()) {
    verdict.check(false, "the script never read the tone's time while it played");
    return;
  }
  std::printf(
      "latency: the sample at the time the script read was heard %.1f ms later (median of %zu reads; "
      "least %.1f ms, most %.1f ms)\n",
      median(lags), lags.size(), lags.front(), lags.back());
  verdict.check(lags.front() > -kBlockMs && lags.back() < 500, "the script's time is far from what is heard");
}

// The left channel of the song as the engine mixes it, from its start:
// `vorami --capture` of a demo that only plays it.
std::vector<int16_t> renderSong(double seconds) {
  char self[PATH_MAX] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return {};
  const std::string engine = std::string(self).substr(0, std::string(self).rfind("/tools/")) + "/vorami";
  std::error_code failed;
  std::filesystem::create_directories("song-demo", failed);
  std::filesystem::copy_file("song.mod", "song-demo/song.mod", std::filesystem::copy_options::overwrite_existing,
                             failed);
  std::ofstream("song-demo/demo.lua") << "size(16, 16) playMusicModule(loadMusicModule('song.mod'))\n";
  if (failed) return {};
  const std::string command = "'" + engine + "' --capture song-capture --fps 1 --seconds " +
                              std::to_string(int(seconds) + 1) + " song-demo >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream wav("song-capture/audio.wav", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
  std::vector<int16_t> left;
  for (size_t i = 44; i + 3 < bytes.size(); i += 4) left.push_back(int16_t(uint8_t(bytes[i]) | bytes[i + 1] << 8));
  return left;
}

// The song frame that the recording's frame `recorded` is: where the 1024
// frames up to it match the song best, within 1.9 s of `guess` (less than
// half the test song's loop of 4 s, so never the same music a loop away);
// -1 for no match (a silence the sink played, or another sound).
int64_t songFrameAt(const std::vector<int16_t>& heard, int64_t recorded, const std::vector<int16_t>& song,
                    int64_t guess) {
  constexpr int64_t kWindow = 1024, kReach = 83790;
  if (recorded < kWindow || recorded > int64_t(heard.size())) return -1;
  const int16_t* wanted = heard.data() + recorded - kWindow;
  int64_t best = -1, bestDifference = INT64_MAX;
  for (int64_t end = std::max(guess - kReach, kWindow); end <= guess + kReach && end <= int64_t(song.size()); ++end) {
    const int16_t* candidate = song.data() + end - kWindow;
    int64_t difference = 0;
    for (int64_t i = 0; i < kWindow && difference < bestDifference; ++i)
      difference += std::abs(int(wanted[i]) - int(candidate[i]));
    if (difference < bestDifference) bestDifference = difference, best = end;
  }
  // The server passes our samples on untouched: a match is all but exact.
  return bestDifference <= kWindow ? best : -1;
}

// The module's position against the part of the song heard, early and late
// in the run: it may move by one block at the most. Where the recording
// stands in the song is found by matching it against the song itself, so a
// silence the sink played while our output came late, or sound of ours the
// server dropped, counts as what it is and not as drift.
void checkPace(const std::vector<Read>& moduleReads, const Recorder& recorder, double seconds, Verdict& verdict) {
  const std::vector<int16_t> song = renderSong(seconds + 5);
  if (song.empty()) {
    verdict.check(false, "vorami --capture did not render the song");
    return;
  }
  const std::vector<int16_t> heard = recorder.left();
  const double from = moduleReads.front().at, to = moduleReads.back().at;
  // Each read against the song frame heard at its moment, found afresh
  // every quarter of a second and carried on by the frames recorded since.
  std::vector<double> early, late, earlyCounted, lateCounted;
  int64_t matchedAt = -1, matchedFrame = -1;
  int probes = 0, unmatched = 0;
  double lastProbe = -1;
  for (const Read& read : moduleReads) {
    const bool inEarly = read.at < from + 5;
    const bool inLate = read.at > to - 5;
    if (!inEarly && !inLate) continue;
    const int64_t recorded = recorder.framesBy(read.at);
    if (read.at - lastProbe >= 0.25) {
      lastProbe = read.at;
      ++probes;
      const int64_t guess =
          matchedAt < 0 ? int64_t(std::llround(read.ms * kRate / 1000)) : matchedFrame + recorded - matchedAt;
      const int64_t found = songFrameAt(heard, recorded, song, guess);
      if (found >= 0) {
        matchedAt = recorded;
        matchedFrame = found;
      } else {
        ++unmatched;
      }
    }
    (inEarly ? earlyCounted : lateCounted).push_back(read.ms - double(recorded) * 1000 / kRate);
    if (matchedAt < 0) continue;
    const double heardMs = double(matchedFrame + recorded - matchedAt) * 1000 / kRate;
    (inEarly ? early : late).push_back(read.ms - heardMs);
  }
  if (early.empty() || late.empty() || unmatched * 2 > probes) {
    std::printf(
        "pace: %d of %d moments of the recording match no part of the song (%zu frames recorded, %zu "
        "rendered; the last match put frame %lld at song frame %lld)\n",
        unmatched, probes, heard.size(), song.size(), static_cast<long long>(matchedAt),
        static_cast<long long>(matchedFrame));
    verdict.check(false, "the sound heard is not the module's song");
    return;
  }
  const double drift = median(late) - median(early);
  // Counting every frame recorded as song takes the sink's silences for
  // drift; shown for comparison.
  const double countedDrift = median(lateCounted) - median(earlyCounted);
  std::printf(
      "pace: over %.0f s the module moved %+.1f ms against the part of the song heard (a block is %.1f ms; "
      "%d of %d moments matched; %+.1f ms against the frames recorded)\n",
      seconds, drift, kBlockMs, probes - unmatched, probes, countedDrift);
  verdict.check(std::abs(drift) <= kBlockMs, "the module's position drifted from the sound heard");
}

}  // namespace

int main(int argc, char* argv[]) {
  double paceSeconds = 60;
  if (argc == 3 && std::strcmp(argv[1], "--seconds") == 0) paceSeconds = std::atof(argv[2]);
  const char* source = std::getenv("VORAMI_CAPTURE_SOURCE");
  if (!source || !(paceSeconds > 10)) {
    std::fprintf(stderr, "usage: tools/with_sound_server.sh sound_server_check [--seconds S > 10]\n");
    return 2;
  }
  const std::string& folder = music_fixtures::scratchFolder();
  music_fixtures::Tone tone;
  tone.frames = kToneFrames;
  if (folder.empty() || chdir(folder.c_str()) != 0 || !music_fixtures::writeTone("tone.wav", tone) ||
      !music_fixtures::writeFile("song.mod", music_fixtures::testSongBytes())) {
    std::printf("sound: FAILED: cannot write the media into a scratch folder\n");
    return 1;
  }
  std::FILE* demo = std::fopen("demo.lua", "w");
  std::fputs("size(64, 64)\ntone = loadMusicStream('tone.wav')\nsong = loadMusicModule('song.mod')\n", demo);
  std::fclose(demo);
  Recorder recorder;
  if (!vorami_init() || !vorami_runScript("demo.lua") || !recorder.start(source)) {
    std::printf("sound: FAILED: the engine or the recorder did not start\n");
    return 1;
  }
  Verdict verdict;
  // A second of silence first, in which the recorder and the output settle.
  for (double until = now() + 1; now() < until;) frame();
  std::vector<Read> toneReads;
  run("playMusicStream(tone)");
  while (number("isMusicStreamFinished(tone) and 1 or 0") == 0 && now() < 30) {
    frame();
    toneReads.push_back({now(), number("getMusicStreamTime(tone)")});
  }
  for (double until = now() + 0.5; now() < until;) frame();
  checkTone(recorder, toneReads, verdict);

  std::vector<Read> moduleReads;
  run("playMusicModule(song)");
  for (double until = now() + paceSeconds; now() < until;) {
    frame();
    moduleReads.push_back({now(), number("getMusicModuleTime(song)")});
  }
  // The last reads' sound, heard a latency later, is recorded too.
  for (double until = now() + 0.5; now() < until;) frame();
  checkPace(moduleReads, recorder, paceSeconds, verdict);
  recorder.stop();
  vorami_end();
  std::printf("sound: %s\n", verdict.ok ? "ok" : "FAILED");
  return verdict.ok ? 0 : 1;
}
