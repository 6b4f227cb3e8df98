#pragma once
// The kit's mixer: every playing module and stream summed in float (1.0 is
// 32768 in 16-bit units) at unity gain, handed to the spectrum unit, and
// clipped to 16 bits only at the very end.
//
// The output callback calls vorami_kitMixBlock and nothing else, so a test
// can pull blocks itself and get exactly what the output would have played:
//   - vorami_kitOpenWithoutOutput() opens the kit as FSOUND_Init does
//     (stream decoder thread included) but with no device; nothing pulls
//     blocks but the caller. FSOUND_Close closes it again.
//   - vorami_kitHoldOutput(true) stops the callback of an open output; when
//     it returns no callback runs until vorami_kitHoldOutput(false), and the
//     device plays silence meanwhile.
//   - vorami_kitFillStreams() decodes every stream ahead at once, so a pull
//     never finds a stream's buffer empty because the decoder thread had not
//     yet run. Call it only while no callback runs (the two cases above).
#include <cstdint>

struct FMUSIC_MODULE;
struct FSOUND_STREAM;

// The mix rate, and the most frames a sound is asked for at once.
enum { KIT_MIX_RATE = 44100, KIT_MIX_MAX_FRAMES = 4096 };

// Mixes `frames` frames of interleaved stereo 16-bit output at 44100 Hz.
// Never allocates, blocks or touches a file.
void vorami_kitMixBlock(int16_t* out, int frames);

bool vorami_kitOpenWithoutOutput();
void vorami_kitHoldOutput(bool hold);
void vorami_kitFillStreams();

// The longest time the output callback spent in vorami_kitMixBlock since the
// process started or the last reset, by the steady clock, in microseconds (a
// block lasts 23220).
int64_t vorami_kitLongestCallbackMicros();
void vorami_kitResetLongestCallback();

// The sounds the mixer visits, changed on the main thread only. Removal
// returns once the mixer can no longer be using the sound.
void vorami_kitAddModule(FMUSIC_MODULE* module);
void vorami_kitRemoveModule(FMUSIC_MODULE* module);
void vorami_kitAddStream(FSOUND_STREAM* stream);
void vorami_kitRemoveStream(FSOUND_STREAM* stream);
// Forgets every sound without waiting; only once no pull can run any more.
void vorami_kitClearMixer();
// Returns once a pull that may have begun before the call has ended; a
// sound's state set before it is seen by every later pull.
void vorami_kitWaitForPull();
