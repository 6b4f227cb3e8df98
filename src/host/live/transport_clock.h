// A live run's clock: the time its draw receives, held while paused and moved by the transport.
#pragma once
#include <cstdint>

// The window clock's milliseconds, plus the jumps made, less the time spent
// held. Never below 0.
uint32_t vorami_liveClockNow();
// Holds the clock where it stands, or lets it run on from there.
void vorami_liveClockHold(bool held);
bool vorami_liveClockHeld();
// Puts the clock at `ms` (at least 0), held or not.
void vorami_liveClockSet(int64_t ms);
