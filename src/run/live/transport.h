// A live run's transport: the keys that pause, jump and rewind the music and the clock, and the title that shows where.
#pragma once
#include <string>

union SDL_Event;

// Space pauses and resumes; Right and Left jump 5 s forward and back; Page
// Down and Page Up go to the next and previous order of the first playing
// module; Home goes back to the start. Every playing sound and the clock
// move together. Other events change nothing.
void vorami_liveTransportKey(const SDL_Event& event);
bool vorami_liveIsPaused();
// Keeps every loaded sound paused while the transport is, sounds loaded
// since the last call included.
void vorami_liveKeepMusicPaused();
// Holds or releases the clock and pauses or plays every listed sound at the
// same instant, so that they stand still together and go on from where they
// stood, each as the other; the music alone when the clock already is so.
void vorami_liveHoldClockAndMusic(bool hold);
// The title that shows the position: "vorami live", the clock as m:ss.d,
// the order:row of the first playing module, then "paused" and "error" when
// they apply.
std::string vorami_liveTitle(bool broken);
