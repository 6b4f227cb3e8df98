#include "music/playback.h"

#include <cstdint>
#include <cstdio>

std::vector<FMUSIC_MODULE*> musicModules;
std::vector<FSOUND_STREAM*> musicStreams;

namespace {

void printSoundError() {
  std::puts(soundErrorString(FSOUND_GetError()));
  std::fflush(stdout);
}

// The entry a handle names, or null when the handle is not an index of the
// list; a handle's value is never narrowed before it is tested.
template <typename Sound>
Sound* lookUp(const std::vector<Sound*>& list, lua_Integer handle) {
  return handle >= 0 && static_cast<uint64_t>(handle) < list.size() ? list[static_cast<size_t>(handle)] : nullptr;
}

FMUSIC_MODULE* moduleArgument(lua_State* state) { return lookUp(musicModules, lua_tointeger(state, 1)); }
FSOUND_STREAM* streamArgument(lua_State* state) { return lookUp(musicStreams, lua_tointeger(state, 1)); }

// Appends a loaded sound and returns its handle, or prints the kit's error
// and returns nil.
template <typename Sound>
int pushLoaded(lua_State* state, std::vector<Sound*>& list, Sound* sound) {
  if (!sound) {
    printSoundError();
    lua_pushnil(state);
    return 1;
  }
  list.push_back(sound);
  lua_pushinteger(state, static_cast<lua_Integer>(list.size() - 1));
  return 1;
}

// Single precision truncated toward zero; a value beyond the 32-bit range
// becomes the most negative integer, which the kit refuses.
int32_t startMilliseconds(float start) {
  if (!(start > -2147483648.0f && start < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(start);
}

// A handle that names no sound reads as a sound that never played.
int pushModuleValue(lua_State* state, int (*query)(FMUSIC_MODULE*)) {
  FMUSIC_MODULE* module = moduleArgument(state);
  lua_pushinteger(state, module ? query(module) : 0);
  return 1;
}

}  // namespace

const char* soundErrorString(int code) { return vorami_kitErrorText(code); }

int vorami_startSound() {
  if (FSOUND_Init(44100, 2, 130)) return 1;
  printSoundError();
  return 0;
}

void vorami_releaseMusic() {
  for (FMUSIC_MODULE* module : musicModules) FMUSIC_FreeSong(module);
  for (FSOUND_STREAM* stream : musicStreams) {
    FSOUND_Stream_Stop(stream);
    FSOUND_Stream_Close(stream);
  }
  FSOUND_Close();
  // Nothing reads the lists after this; emptying them lets the engine start
  // again in the same process without stale handles.
  musicModules.clear();
  musicStreams.clear();
}

int vorami_luaLoadMusicModule(lua_State* state) {
  return pushLoaded(state, musicModules, FMUSIC_LoadSong(lua_tolstring(state, 1, nullptr)));
}

int vorami_luaPlayMusicModule(lua_State* state) {
  if (FMUSIC_MODULE* module = moduleArgument(state)) FMUSIC_PlaySong(module);
  return 0;
}

int vorami_luaIsMusicModuleFinished(lua_State* state) {
  FMUSIC_MODULE* module = moduleArgument(state);
  lua_pushboolean(state, module && FMUSIC_IsFinished(module));
  return 1;
}

int vorami_luaGetMusicModuleTime(lua_State* state) {
  FMUSIC_MODULE* module = moduleArgument(state);
  lua_pushnumber(state, module ? FMUSIC_GetTime(module) : 0);
  return 1;
}

int vorami_luaGetMusicModuleRow(lua_State* state) { return pushModuleValue(state, FMUSIC_GetRow); }
int vorami_luaGetMusicModulePattern(lua_State* state) { return pushModuleValue(state, FMUSIC_GetPattern); }
int vorami_luaGetMusicModuleOrder(lua_State* state) { return pushModuleValue(state, FMUSIC_GetOrder); }

int vorami_luaLoadMusicStream(lua_State* state) {
  return pushLoaded(state, musicStreams,
                    FSOUND_Stream_Open(lua_tolstring(state, 1, nullptr), FSOUND_MPEGACCURATE, 0, 0));
}

int vorami_luaPlayMusicStream(lua_State* state) {
  float start = lua_gettop(state) == 2 ? vorami_floatArgument(state, 2) : 0.0f;
  FSOUND_STREAM* stream = streamArgument(state);
  if (!stream) return 0;
  FSOUND_Stream_Play(FSOUND_FREE, stream);
  if (start > 0) FSOUND_Stream_SetTime(stream, startMilliseconds(start));
  return 0;
}

int vorami_luaIsMusicStreamFinished(lua_State* state) {
  FSOUND_STREAM* stream = streamArgument(state);
  lua_pushboolean(state, stream && FSOUND_Stream_GetLengthMs(stream) == FSOUND_Stream_GetTime(stream));
  return 1;
}

int vorami_luaGetMusicStreamTime(lua_State* state) {
  FSOUND_STREAM* stream = streamArgument(state);
  lua_pushnumber(state, stream ? FSOUND_Stream_GetTime(stream) : 0);
  return 1;
}
