// Music playback: tracker modules and audio streams by handle, and their positions.
#pragma once
#include <cstdint>
#include <vector>

#include "ground/script_function.h"
#include "sound_kit/sound_kit.h"

extern std::vector<FMUSIC_MODULE*> musicModules;
extern std::vector<FSOUND_STREAM*> musicStreams;

// A handle is the index of a sound in its list; -1 names none.
using MusicHandle = int64_t;

// The text of a sound kit error code; "Unknown error" beyond the table.
const char* soundErrorString(int code);
// Opens the sound output; on failure prints the kit's error text and returns 0.
int vorami_startSound();
// Opens the sound kit with no device: nothing plays until the caller pulls
// the mix; on failure prints the kit's error text and returns 0.
int vorami_startPulledSound();
// Mixes the next `frames` frames of interleaved stereo 16-bit sound at
// 44100 Hz into `out`, as the device would have played them.
void vorami_pullMusic(int16_t* out, int frames);
// Frees every module, stops and closes every stream, closes the sound kit
// (also after a failed start) and empties both lists.
void vorami_releaseMusic();

// The operations below the handlers. A load returns the new handle, or -1
// after printing the kit's error; a handle that names no sound reads as a
// sound that never played, and playing it does nothing.
MusicHandle vorami_loadMusicModule(const char* path);
void vorami_playMusicModule(MusicHandle module);
bool vorami_isMusicModuleFinished(MusicHandle module);
int vorami_musicModuleTime(MusicHandle module);
int vorami_musicModuleRow(MusicHandle module);
int vorami_musicModulePattern(MusicHandle module);
int vorami_musicModuleOrder(MusicHandle module);
MusicHandle vorami_loadMusicStream(const char* path);
// Plays from the start, then moves to startMs when it is above 0.
void vorami_playMusicStream(MusicHandle stream, float startMs);
bool vorami_isMusicStreamFinished(MusicHandle stream);
int vorami_musicStreamTime(MusicHandle stream);

extern const ScriptTopic vorami_musicTopic;
