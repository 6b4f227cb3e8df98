// The device: SDL's audio output, whose callback (the audio thread) plays what the mixer makes.
#pragma once
#include <cstdint>

// Opens the output at the mix rate, stereo, 16-bit, in blocks of 1024
// frames, paused; false when there is none.
bool vorami_kitOpenDevice();
// Lets the callback run: from here on it pulls every block from the mixer.
void vorami_kitStartDevice();
// Closes the output; when it returns no callback runs. Harmless when closed.
void vorami_kitCloseDevice();

// vorami_kitHoldDevice(true) stops the callback of an open output: when it
// returns no callback runs until vorami_kitHoldDevice(false), and the device
// plays silence meanwhile.
void vorami_kitHoldDevice(bool hold);

// Runs `change` while no callback mixes, so that each block mixes all of it
// or none, and returns once the first callback after it has begun its
// block, with the milliseconds (SDL's ticks) since; at once, with 0, when no
// callback mixes (closed or held).
int vorami_kitChangeBeforeNextBlock(void (*change)(void*), void* context);

// The most processor time the callback spent in vorami_kitMixBlock since the
// process started or the last reset, in microseconds (a block lasts 23220):
// the mix's own cost, which time waiting for a processor on a busy machine
// leaves out. The callback takes no lock and makes no call that may wait.
int64_t vorami_kitLongestCallbackMicros();
void vorami_kitResetLongestCallback();
