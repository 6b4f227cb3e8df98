// The run's clock and transport: wall clock or frame-stepped.
#include "run_control/run_clock.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "ground/window_handle.h"
#include "music/playback.h"

namespace {

// Answers what time it is for the run, from the window clock or from a frame number. Once
// vorami_useSteppedClock has installed steppedTicks as the tick source, time moves just when
// vorami_stepClock pulls one frame's worth of music. The transport is a second clock laid over
// vorami_windowTicks, with an offset for jumps and holds. All of it is shared state of this
// namespace, without locks.
constexpr int64_t kMixRate = 44100;

bool stepped = false;
int frames_per_second = 60;
int64_t frame = 0;
// Borrowed, not owned, and may be null: it must outlive the stepping.
ClockFollower* follower = nullptr;
std::vector<int16_t> pulled;
// Pauses held rather than slept through, and the window clock's reading
// that ends the one in progress.
bool pauses_held = false;
bool pause_holding = false;
uint32_t pause_ends_at = 0;

// The display library's counter is an unsigned 32-bit count; so is ours.
uint32_t steppedTicks() { return uint32_t(vorami_clockMillisecondsOf(frame)); }

}  // namespace

void vorami_useSteppedClock(int framesPerSecond, ClockFollower* clockFollower) {
  stepped = true;
  frames_per_second = framesPerSecond;
  frame = 0;
  follower = clockFollower;
  vorami_setTickSource(steppedTicks);
}

bool vorami_clockIsStepped() { return stepped; }
int64_t vorami_clockFrame() { return frame; }

// Adding half the divisor rounds to nearest: at 24 fps frame 1 falls at 1837.5 samples, and 88224
// / 48 gives 1838.
int64_t vorami_clockSampleOf(int64_t at) { return (2 * at * kMixRate + frames_per_second) / (2 * frames_per_second); }

int64_t vorami_clockMillisecondsOf(int64_t at) { return at * 1000 / frames_per_second; }

void vorami_stepClock() {
  // The difference of two absolute positions, so rounding never adds up: at 24 fps the first two
  // frames pull 1838 and 1837 samples, together exactly 3675.
  int64_t count = vorami_clockSampleOf(frame + 1) - vorami_clockSampleOf(frame);
  pulled.resize(size_t(count) * 2);
  vorami_pullMusic(pulled.data(), int(count));
  ++frame;
  if (follower) follower->soundMixed(pulled.data(), int(count));
}

bool vorami_pauseRun(unsigned seconds) {
  if (!stepped && pauses_held) {
    pause_holding = true;
    pause_ends_at = vorami_windowTicks() + seconds * 1000;
    return true;
  }
  if (!stepped) {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return true;
  }
  for (int64_t end = frame + int64_t(seconds) * frames_per_second; frame < end; vorami_stepClock())
    if (follower && !follower->frameHeld()) return false;
  return true;
}

void vorami_holdPauses() { pauses_held = true; }

bool vorami_pauseHolds() {
  // The signed difference survives the counter's wrap: with the end at 16 and the clock at
  // 4294967280 it is -32, so the pause still holds.
  if (pause_holding && int32_t(vorami_windowTicks() - pause_ends_at) >= 0) pause_holding = false;
  return pause_holding;
}

namespace {

bool transport_held = false;
int64_t transport_held_at = 0;
int64_t transport_offset = 0;  // added to the window clock while running

}  // namespace

uint32_t vorami_transportNow() {
  if (transport_held) return uint32_t(transport_held_at);
  return uint32_t(std::max<int64_t>(int64_t(vorami_windowTicks()) + transport_offset, 0));
}

void vorami_holdTransport(bool hold) {
  // Letting go twice would otherwise reset the offset from an old held time and make the transport
  // jump.
  if (hold == transport_held) return;
  if (hold)
    transport_held_at = vorami_transportNow();
  else
    transport_offset = transport_held_at - int64_t(vorami_windowTicks());
  // Changed last, because vorami_transportNow above must still read the running clock.
  transport_held = hold;
}

bool vorami_transportHeld() { return transport_held; }

void vorami_setTransport(int64_t ms) {
  ms = std::max<int64_t>(ms, 0);
  if (transport_held)
    transport_held_at = ms;
  else
    transport_offset = ms - int64_t(vorami_windowTicks());
}
