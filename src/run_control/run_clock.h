// The run's clock and transport: the wall clock of a normal run, the stepped clock of a capture, the live transport.
//
// The run's clock and transport. A normal run lives on the wall clock: the
// window clock reads the display library's counter, the sound device pulls
// the mix and a pause sleeps. A stepped run lives on frame instants instead:
// frame k falls at exactly k / fps seconds after the clock starts, the window
// clock reads floor(k × 1000 / fps), the mix has been pulled up to
// round(k × 44100 / fps) samples before frame k runs, and a pause steps
// through its frames without sleeping.
#pragma once
#include <cstdint>

// Who drives a stepped run and is told as its clock moves.
class ClockFollower {
 public:
  // Every stretch of the mix as it is pulled: interleaved stereo, 44100 Hz.
  virtual void soundMixed(const int16_t* stereo, int frames) = 0;
  // The instant of the clock's frame has come inside a pause, with the
  // picture on screen unchanged; false ends the pause and the run.
  virtual bool frameHeld() = 0;

 protected:
  ~ClockFollower() = default;
};

// Puts the run on the stepped clock at frame 0; before the sound starts.
void vorami_useSteppedClock(int framesPerSecond, ClockFollower* follower);
bool vorami_clockIsStepped();

// The frame whose instant the stepped clock stands at.
int64_t vorami_clockFrame();
// Samples mixed before frame `frame`: round(frame × 44100 / fps), halves up.
int64_t vorami_clockSampleOf(int64_t frame);
// floor(frame × 1000 / fps).
int64_t vorami_clockMillisecondsOf(int64_t frame);
// Moves the stepped clock to the next frame, pulling the mix up to its instant.
void vorami_stepClock();
// Lets `seconds` of run time pass: sleeps on the wall clock; on the stepped
// clock shows each frame of the pause as held and steps past it. False when
// the follower ended the pause early. With pauses held, a pause on the wall
// clock returns at once and holds the frames instead (below).
bool vorami_pauseRun(unsigned seconds);
// For a platform whose loop must not sleep (the browser): from here on a
// pause on the wall clock holds the frame step until its time has passed.
void vorami_holdPauses();
// True while a held pause lasts: the frame step does nothing.
bool vorami_pauseHolds();

// The clock a live run's draw receives: the window clock's milliseconds plus
// the jumps made, less the time spent held; never below 0. On the stepped
// clock it follows the frames the same way.
uint32_t vorami_transportNow();
// Holds the transport where it stands, or lets it run on from there.
void vorami_holdTransport(bool held);
bool vorami_transportHeld();
// Puts the transport at `ms` (at least 0), held or not.
void vorami_setTransport(int64_t ms);
