// A live run's transport: the keys that pause, jump and rewind the music and the clock, and the title that shows where.
#include "run/live/transport.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "music/playback.h"
#include "run_control/run_clock.h"

namespace {

constexpr int kJumpMs = 5000;

bool paused = false;

// Moves every playing sound and the clock by `deltaMs`.
void moveAll(int deltaMs, const MusicPlace* alreadyMoved = nullptr) {
  for (const MusicPlace& place : vorami_musicPlaces()) {
    if (!place.playing) continue;
    if (alreadyMoved && place.kind == alreadyMoved->kind && place.handle == alreadyMoved->handle) continue;
    vorami_moveMusic(place.kind, place.handle, place.ms + deltaMs);
  }
  vorami_setTransport(int64_t(vorami_transportNow()) + deltaMs);
}

void rewindAll() {
  for (const MusicPlace& place : vorami_musicPlaces())
    if (place.playing) vorami_moveMusic(place.kind, place.handle, 0);
  vorami_setTransport(0);
}

// The module leads: the others and the clock follow by the time it moved.
void stepOrder(int step) {
  for (const MusicPlace& place : vorami_musicPlaces()) {
    if (place.kind != MusicKind::Module || !place.playing) continue;
    int movedTo = vorami_moveModuleToOrder(place.handle, place.order + step < 0 ? 0 : place.order + step);
    if (movedTo >= 0) moveAll(movedTo - place.ms, &place);
    return;
  }
}

// Jumps with the clock and every sound held, as a pause holds them, and
// lets them run on together after. Moving a module renders its new start
// and moving a stream asks its decoder; on a busy machine that takes long
// enough for a sound moved after another, or the clock, to play on meanwhile
// and land that much out of step.
template <typename Jump>
void jumpHeld(Jump jump) {
  const bool playing = !paused;
  if (playing) vorami_liveHoldClockAndMusic(true);
  jump();
  if (playing) vorami_liveHoldClockAndMusic(false);
}

}  // namespace

void vorami_liveTransportKey(const SDL_Event& event) {
  if (event.type != SDL_KEYDOWN) return;
  switch (event.key.keysym.sym) {
    case SDLK_SPACE:
      paused = !paused;
      vorami_liveHoldClockAndMusic(paused);
      break;
    case SDLK_RIGHT: jumpHeld([] { moveAll(kJumpMs); }); break;
    case SDLK_LEFT: jumpHeld([] { moveAll(-kJumpMs); }); break;
    case SDLK_PAGEDOWN: jumpHeld([] { stepOrder(1); }); break;
    case SDLK_PAGEUP: jumpHeld([] { stepOrder(-1); }); break;
    case SDLK_HOME: jumpHeld(rewindAll); break;
    default: break;
  }
}

bool vorami_liveIsPaused() { return paused; }

void vorami_liveKeepMusicPaused() {
  if (paused) vorami_pauseMusic(true);
}

void vorami_liveHoldClockAndMusic(bool hold) {
  if (hold == vorami_transportHeld()) {
    vorami_pauseMusic(hold);
    return;
  }
  // The clock is set to the start of the first block mixed without the
  // music, or with it again: the same instant, in the block's phase.
  if (hold) {
    const int since = vorami_pauseMusicTogether(true);
    vorami_holdTransport(true);
    vorami_setTransport(int64_t(vorami_transportNow()) - since);
  } else {
    const int64_t heldAt = vorami_transportNow();
    const int since = vorami_pauseMusicTogether(false);
    vorami_holdTransport(false);
    vorami_setTransport(heldAt + since);
  }
}

std::string vorami_liveTitle(bool broken) {
  const uint32_t ms = vorami_transportNow();
  char text[96];
  std::snprintf(text, sizeof text, "vorami live %u:%02u.%u", ms / 60000, ms / 1000 % 60, ms / 100 % 10);
  std::string title = text;
  for (const MusicPlace& place : vorami_musicPlaces()) {
    if (place.kind != MusicKind::Module || !place.playing) continue;
    std::snprintf(text, sizeof text, " %d:%02d", place.order, place.row);
    title += text;
    break;
  }
  if (paused) title += " paused";
  if (broken) title += " error";
  return title;
}
