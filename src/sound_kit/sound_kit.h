// The sound kit's face: opening and closing, modules, streams and the spectrum, all on the main thread.
#pragma once
// The kit mixes in the output's callback and decodes streams (and, while an
// output plays, renders modules) ahead on a thread of its own; nothing here
// waits for either longer than one block.
#include <cstdint>

#include "sound_kit/errors.h"

struct ModuleVoice;
struct StreamVoice;
struct SpectrumAnalyser;

using FMUSIC_MODULE = ModuleVoice;
using FSOUND_STREAM = StreamVoice;
using FSOUND_DSPUNIT = SpectrumAnalyser;

// FSOUND_MPEGACCURATE asks for the exact length of MPEG audio; FSOUND_FREE
// lets the kit choose the channel a stream plays on.
enum { FSOUND_MPEGACCURATE = 0x20000, FSOUND_FREE = -1 };

// Opens the output at `mixrate` (the mixer runs at 44100 Hz), stereo,
// 16-bit. The channel count sets no limit and the flags change nothing:
// positions and the spectrum always follow the mix.
bool FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int flags);
// Opens the kit as FSOUND_Init does (streamer thread included) but with no
// output: nothing pulls blocks but the caller, through vorami_kitPull (or
// the mixer's vorami_kitMixBlock, in tests). For a run on a clock of its own,
// tests and tools; FSOUND_Close closes it again.
bool vorami_kitOpenWithoutOutput();
// Pull mode, on a kit open without output: mixes the next `frames` frames
// (any count, interleaved stereo 16-bit at 44100 Hz) into `out`, exactly as
// the output would have played them. Every stream is decoded ahead first, so
// the mix never waits on the streamer thread and the same calls give the
// same sound. Positions then stand at the last frame mixed, and the spectrum
// is that of the last 1024 frames mixed.
void vorami_kitPull(int16_t* out, int frames);
// vorami_kitHoldOutput(true) stops the output's callback: when it returns no
// callback runs until vorami_kitHoldOutput(false), and the output plays
// silence meanwhile. Modules then render in the caller's own pulls once what
// was rendered ahead for the output has played, so that positions stand
// exactly where a pull ends, as with no output. For tests and tools that
// pull blocks themselves; harmless with no output open.
void vorami_kitHoldOutput(bool hold);
// Pull mode, for a caller whose instants fall where pulls end: with `lead`
// on, each module's order, pattern, row and end flag are those of the frame
// the next pull mixes first, the one at the caller's instant, so a row that
// starts exactly there is seen at once; the times stay those of the frames
// mixed. Off at every open; only a kit open without output takes it.
void vorami_kitLeadPositions(bool lead);
// The code of the last failure (one of errors.h).
int FSOUND_GetError();
// The text of an error code, any code of FSOUND_GetError's numbering
// (0 to 18, as unsigned); "Unknown error" beyond.
const char* vorami_kitErrorText(int code);
// Closes the output, frees every module and stream. Harmless when not open.
void FSOUND_Close();

FSOUND_DSPUNIT* FSOUND_DSP_GetFFTUnit();
bool FSOUND_DSP_SetActive(FSOUND_DSPUNIT* unit, bool active);
float* FSOUND_DSP_GetSpectrum();

FMUSIC_MODULE* FMUSIC_LoadSong(const char* name);
bool FMUSIC_PlaySong(FMUSIC_MODULE* module);
bool FMUSIC_IsFinished(FMUSIC_MODULE* module);
int FMUSIC_GetTime(FMUSIC_MODULE* module);
int FMUSIC_GetOrder(FMUSIC_MODULE* module);
int FMUSIC_GetPattern(FMUSIC_MODULE* module);
int FMUSIC_GetRow(FMUSIC_MODULE* module);
bool FMUSIC_FreeSong(FMUSIC_MODULE* module);
// The transport, for the engine's own use: a paused module or stream keeps
// its place and adds nothing to the mix; moves work paused or not. A module
// plays once FMUSIC_PlaySong has started it, paused or not.
bool FMUSIC_IsPlaying(FMUSIC_MODULE* module);
bool FMUSIC_SetPaused(FMUSIC_MODULE* module, bool paused);
int FMUSIC_GetNumOrders(FMUSIC_MODULE* module);
// Plays on from row 0 of `order`; false beyond the order list. The time then
// reads as the time that order is first reached at.
bool FMUSIC_SetOrder(FMUSIC_MODULE* module, int order);
// Plays on from `ms` milliseconds in, where playing from the start would be
// then: past the first pass, in the passes that go on from the restart
// order, and finished. The time then reads as `ms`.
bool vorami_kitSetModuleTime(FMUSIC_MODULE* module, int ms);

// Opens the whole file, whatever `mode`, `offset` and `length` say; MPEG
// audio always gets its exact length by a scan.
FSOUND_STREAM* FSOUND_Stream_Open(const char* name, unsigned int mode, int offset, int length);
// Returns the channel it plays on (always 0 here), -1 for a null stream.
int FSOUND_Stream_Play(int channel, FSOUND_STREAM* stream);
bool FSOUND_Stream_SetTime(FSOUND_STREAM* stream, int ms);
int FSOUND_Stream_GetTime(FSOUND_STREAM* stream);
int FSOUND_Stream_GetLengthMs(FSOUND_STREAM* stream);
// Stops the stream and rewinds it; the next play starts from 0.
bool FSOUND_Stream_Stop(FSOUND_STREAM* stream);
bool FSOUND_Stream_Close(FSOUND_STREAM* stream);
// Playing from a play until a stop or the end has played, paused or not.
bool vorami_kitStreamPlays(FSOUND_STREAM* stream);
bool vorami_kitPauseStream(FSOUND_STREAM* stream, bool paused);
// For a transport that pauses or plays several sounds at once: runs
// `change` (the pause calls) between two blocks of the output, so that every
// block mixes all of it or none, and returns once the first block after it
// has begun, with the milliseconds since; at once, with 0, when no output
// plays.
int vorami_kitChangeTogether(void (*change)(void*), void* context);
