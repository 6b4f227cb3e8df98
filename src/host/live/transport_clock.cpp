// A live run's clock: the time its draw receives, held while paused and moved by the transport.
#include "host/live/transport_clock.h"

#include <algorithm>

#include "ground/window_handle.h"

namespace {

bool held = false;
int64_t held_at = 0;
int64_t offset = 0;  // added to the window clock while running

}  // namespace

uint32_t vorami_liveClockNow() {
  if (held) return uint32_t(held_at);
  return uint32_t(std::max<int64_t>(int64_t(vorami_windowTicks()) + offset, 0));
}

void vorami_liveClockHold(bool hold) {
  if (hold == held) return;
  if (hold)
    held_at = vorami_liveClockNow();
  else
    offset = held_at - int64_t(vorami_windowTicks());
  held = hold;
}

bool vorami_liveClockHeld() { return held; }

void vorami_liveClockSet(int64_t ms) {
  ms = std::max<int64_t>(ms, 0);
  if (held)
    held_at = ms;
  else
    offset = ms - int64_t(vorami_windowTicks());
}
