// The mixer: the sounds it visits (changed on the main thread) and the mix of one block (audio thread).
#pragma once
// Every playing module and stream is summed in float (1.0 is 32768 in
// 16-bit units) at unity gain, handed to the analyser, and clipped to 16
// bits only at the very end. The output callback calls vorami_kitMixBlock
// and nothing else, so a test that pulls blocks itself gets exactly what the
// output would have played.
#include <cstdint>

struct ModuleVoice;
struct StreamVoice;

// Mixes `frames` frames of interleaved stereo 16-bit output at the mix rate.
// Never allocates, blocks or touches a file.
void vorami_kitMixBlock(int16_t* out, int frames);

// Removal returns once the mixer can no longer be using the sound. Main
// thread only.
void vorami_kitAddModule(ModuleVoice* voice);
void vorami_kitRemoveModule(ModuleVoice* voice);
void vorami_kitAddStream(StreamVoice* voice);
void vorami_kitRemoveStream(StreamVoice* voice);
// Forgets every sound without waiting; only once no pull can run any more.
void vorami_kitClearMixer();
// Returns once a pull that may have begun before the call has ended; a
// sound's state set before it is seen by every later pull.
void vorami_kitWaitForPull();
