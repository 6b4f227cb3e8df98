// Music playback: tracker modules and audio streams by handle, and their positions.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ground/script_function.h"
#include "sound_kit/sound_kit.h"

// A handle is the index of a sound in its list; -1 names none.
using MusicHandle = int64_t;

// The loaded sounds, in load order, each list with the file of each sound as
// the script named it.
struct MusicState {
  std::vector<FMUSIC_MODULE*> modules;
  std::vector<FSOUND_STREAM*> streams;
  std::vector<std::string> moduleFiles;
  std::vector<std::string> streamFiles;
};

const MusicState& vorami_musicState();

// The text of a sound kit error code; "Unknown error" beyond the table.
const char* vorami_soundErrorText(int code);
// Opens the sound output; on failure prints the kit's error text and returns 0.
int vorami_startSound();
// Opens the sound kit with no device: nothing plays until the caller pulls
// the mix, and module positions are those of the frame the next pull starts
// with (the caller's instant); on failure prints the kit's error text and
// returns 0.
int vorami_startPulledSound();
// Mixes the next `frames` frames of interleaved stereo 16-bit sound at
// 44100 Hz into `out`, as the device would have played them.
void vorami_pullMusic(int16_t* out, int frames);
// Frees every module, stops and closes every stream, closes the sound kit
// (also after a failed start) and empties both lists.
void vorami_releaseMusic();
// The same but the sound kit stays open, for a new script in the same run:
// the lists are as at start-up.
void vorami_resetMusicState();

// The music of one script, out of the lists while another script loads its
// own: it stays loaded, and plays unless paused, until freed or listed again.
using MusicSetAside = MusicState;
// Takes every loaded sound out of the lists, which are left empty.
MusicSetAside vorami_setMusicAside();
// Frees what the lists hold and lists `music` again, under its old handles.
void vorami_listMusicAgain(MusicSetAside music);
// Frees music set aside and leaves `music` empty.
void vorami_freeMusicSetAside(MusicSetAside& music);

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

// The engine's own transport, which no script function reaches.
enum class MusicKind { Module, Stream };
// Where a loaded sound stands.
struct MusicPlace {
  MusicKind kind;
  MusicHandle handle;
  std::string file;  // as the script named it
  bool playing;      // started and not stopped or ended, paused or not
  int ms;
  int order;  // a module's order and row; 0 for a stream
  int row;
};
// Every loaded sound: the modules, then the streams, each in handle order.
std::vector<MusicPlace> vorami_musicPlaces();
// Pauses or resumes every loaded sound.
void vorami_pauseMusic(bool paused);
// The same, in one block of the output for all of them: returns once that
// block has begun, with the milliseconds since (0 without an output), so
// that a clock can stop or start where the music did.
int vorami_pauseMusicTogether(bool paused);
// Moves a sound to `ms` from its start (at least 0; a stream to its last
// millisecond at most).
void vorami_moveMusic(MusicKind kind, MusicHandle sound, int ms);
// Moves a module to row 0 of `order` and returns the time it then reads, or
// -1 when its order list has no such entry.
int vorami_moveModuleToOrder(MusicHandle module, int order);

extern const ScriptTopic vorami_musicTopic;
