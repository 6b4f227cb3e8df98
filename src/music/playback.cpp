// Music playback: tracker modules and audio streams by handle, and their positions.
#include "music/playback.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "ground/arguments.h"
#include "ground/load_failure.h"
#include "ground/loaded_files.h"

namespace {

// A handle is an index into a sound list and its file list alike, so the two must grow together.
// Entries are never removed singly, which keeps handles valid until the whole state is replaced.
MusicState music;

// Gives an empty name instead of reading past the end of the list.
std::string fileOf(const std::vector<std::string>& files, size_t handle) {
  return handle < files.size() ? files[handle] : std::string();
}

// Takes the kit's latest error, so call it straight after the call that failed, before another kit
// call can change it.
void printSoundError() {
  std::puts(vorami_soundErrorText(FSOUND_GetError()));
  std::fflush(stdout);
}

// The entry a handle names, or null when the handle is not an index of the
// list; a handle's value is never narrowed before it is tested.
template <typename Sound>
Sound* lookUp(const std::vector<Sound*>& list, MusicHandle handle) {
  // With two sounds listed, 0 and 1 are found, while -1 and 2 give null. Where size_t has 32 bits,
  // casting before the test would turn 4294967296 into 0 and find the wrong sound.
  return handle >= 0 && static_cast<uint64_t>(handle) < list.size() ? list[static_cast<size_t>(handle)] : nullptr;
}

// Appends a loaded sound and returns its handle, or prints the kit's error
// and the line naming the call and file, and returns -1.
template <typename Sound>
MusicHandle addLoaded(std::vector<Sound*>& list, std::vector<std::string>& files, Sound* sound, const char* call,
                      const char* path) {
  // Noted before the result is tested, so a file that failed to load is recorded as well.
  vorami_noteLoadedFile(path);
  if (!sound) {
    printSoundError();
    vorami_reportFailedLoad(call, path);
    return -1;
  }
  list.push_back(sound);
  files.push_back(path);
  // The index of the entry just added: the first sound gets 0, the second 1.
  return static_cast<MusicHandle>(list.size() - 1);
}

// Single precision truncated toward zero; a value beyond the 32-bit range
// becomes the most negative integer, which the kit refuses.
int32_t startMilliseconds(float start) {
  // Written as a negated range test so that NaN, which fails both comparisons, also gets
  // INT32_MIN. Casting NaN or a value out of range would be undefined in C++. A start of 1500.9
  // becomes 1500.
  if (!(start > -2147483648.0f && start < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(start);
}

// A handle that names no sound reads as a sound that never played.
int moduleValue(MusicHandle handle, int (*query)(FMUSIC_MODULE*)) {
  // The query runs only on a module that was found, so the kit never receives a null pointer from
  // here.
  FMUSIC_MODULE* module = lookUp(music.modules, handle);
  return module ? query(module) : 0;
}

}  // namespace

const char* vorami_soundErrorText(int code) { return vorami_kitErrorText(code); }

// Returns 1 on success; on failure it prints the kit's error and returns 0.
int vorami_startSound() {
  if (FSOUND_Init(44100, 2, 130)) return 1;
  printSoundError();
  return 0;
}

// Opens the kit without an output of its own; the mix is then fetched through vorami_pullMusic.
// The result is 1 or 0, as for vorami_startSound.
int vorami_startPulledSound() {
  if (vorami_kitOpenWithoutOutput()) {
    vorami_kitLeadPositions(true);
    return 1;
  }
  printSoundError();
  return 0;
}

void vorami_pullMusic(int16_t* out, int frames) { vorami_kitPull(out, frames); }

const MusicState& vorami_musicState() { return music; }

// The lists are emptied before the sounds are freed, so no handle can reach a sound that is being
// released.
void vorami_resetMusicState() {
  MusicSetAside all = vorami_setMusicAside();
  vorami_freeMusicSetAside(all);
}

// Ownership of the sounds passes to the caller, who must hand them to vorami_listMusicAgain or
// vorami_freeMusicSetAside. Nothing is stopped here, and the next sound loaded gets handle 0
// again.
MusicSetAside vorami_setMusicAside() {
  // Leaves the lists empty, so the engine can start again in the same
  // process without stale handles.
  return std::exchange(music, MusicState());
}

void vorami_listMusicAgain(MusicSetAside setAside) {
  // Must come before the assignment, which would otherwise drop the pointers listed now without
  // freeing their sounds. The lists return in their old order, so the old handles name the same
  // sounds again.
  vorami_resetMusicState();
  music = std::move(setAside);
}

void vorami_freeMusicSetAside(MusicSetAside& setAside) {
  for (FMUSIC_MODULE* module : setAside.modules) FMUSIC_FreeSong(module);
  for (FSOUND_STREAM* stream : setAside.streams) {
    FSOUND_Stream_Stop(stream);
    FSOUND_Stream_Close(stream);
  }
  // Clears the freed pointers, so a second call with the same object frees nothing.
  setAside = MusicSetAside();
}

void vorami_releaseMusic() {
  // The sounds are freed while the kit is still open; closing it comes last.
  vorami_resetMusicState();
  FSOUND_Close();
}

MusicHandle vorami_loadMusicModule(const char* path) {
  return addLoaded(music.modules, music.moduleFiles, FMUSIC_LoadSong(path), "loadMusicModule", path);
}

void vorami_playMusicModule(MusicHandle handle) {
  if (FMUSIC_MODULE* module = lookUp(music.modules, handle)) FMUSIC_PlaySong(module);
}

// An unknown handle counts as not finished.
bool vorami_isMusicModuleFinished(MusicHandle handle) {
  FMUSIC_MODULE* module = lookUp(music.modules, handle);
  return module && FMUSIC_IsFinished(module);
}

int vorami_musicModuleTime(MusicHandle handle) { return moduleValue(handle, FMUSIC_GetTime); }
int vorami_musicModuleRow(MusicHandle handle) { return moduleValue(handle, FMUSIC_GetRow); }
int vorami_musicModulePattern(MusicHandle handle) { return moduleValue(handle, FMUSIC_GetPattern); }
int vorami_musicModuleOrder(MusicHandle handle) { return moduleValue(handle, FMUSIC_GetOrder); }

MusicHandle vorami_loadMusicStream(const char* path) {
  // The accurate mode makes the kit work out the exact length of an MPEG file, on which the
  // finished test and moves within the stream depend.
  return addLoaded(music.streams, music.streamFiles, FSOUND_Stream_Open(path, FSOUND_MPEGACCURATE, 0, 0),
                   "loadMusicStream", path);
}

void vorami_playMusicStream(MusicHandle handle, float startMs) {
  FSOUND_STREAM* stream = lookUp(music.streams, handle);
  if (!stream) return;
  FSOUND_Stream_Play(FSOUND_FREE, stream);
  // The position is set once the stream plays. A start that is 0, negative or NaN fails the test,
  // and the stream plays from its beginning.
  if (startMs > 0) FSOUND_Stream_SetTime(stream, startMilliseconds(startMs));
}

bool vorami_isMusicStreamFinished(MusicHandle handle) {
  FSOUND_STREAM* stream = lookUp(music.streams, handle);
  // Finished means that the position equals the length exactly; an unknown handle gives false.
  return stream && FSOUND_Stream_GetLengthMs(stream) == FSOUND_Stream_GetTime(stream);
}

int vorami_musicStreamTime(MusicHandle handle) {
  FSOUND_STREAM* stream = lookUp(music.streams, handle);
  return stream ? FSOUND_Stream_GetTime(stream) : 0;
}

// Lists modules first, then streams, each in handle order. Both kinds count from 0, so a handle
// identifies a sound only together with its kind.
std::vector<MusicPlace> vorami_musicPlaces() {
  std::vector<MusicPlace> places;
  for (size_t i = 0; i < music.modules.size(); ++i) {
    FMUSIC_MODULE* module = music.modules[i];
    places.push_back({MusicKind::Module, MusicHandle(i), fileOf(music.moduleFiles, i), FMUSIC_IsPlaying(module),
                      FMUSIC_GetTime(module), FMUSIC_GetOrder(module), FMUSIC_GetRow(module)});
  }
  for (size_t i = 0; i < music.streams.size(); ++i) {
    FSOUND_STREAM* stream = music.streams[i];
    // A stream has no pattern order or row, so both are given as 0.
    places.push_back({MusicKind::Stream, MusicHandle(i), fileOf(music.streamFiles, i), vorami_kitStreamPlays(stream),
                      FSOUND_Stream_GetTime(stream), 0, 0});
  }
  return places;
}

void vorami_pauseMusic(bool paused) {
  for (FMUSIC_MODULE* module : music.modules) FMUSIC_SetPaused(module, paused);
  for (FSOUND_STREAM* stream : music.streams) vorami_kitPauseStream(stream, paused);
}

int vorami_pauseMusicTogether(bool paused) {
  // The lambda captures nothing, so it can be passed as a plain function pointer, and the flag
  // travels through the void pointer. That pointer refers to this call's own parameter and is
  // valid only until the call returns.
  return vorami_kitChangeTogether([](void* pausing) { vorami_pauseMusic(*static_cast<bool*>(pausing)); }, &paused);
}

// Times below 0 are raised to 0, and a handle unknown for its kind is ignored.
void vorami_moveMusic(MusicKind kind, MusicHandle handle, int ms) {
  ms = std::max(ms, 0);
  if (kind == MusicKind::Module) {
    if (FMUSIC_MODULE* module = lookUp(music.modules, handle)) vorami_kitSetModuleTime(module, ms);
  } else if (FSOUND_STREAM* stream = lookUp(music.streams, handle)) {
    // Stops one millisecond short of the end: in a stream of 60000 ms, a move to 70000 lands on
    // 59999. At 60000 vorami_isMusicStreamFinished would report it as finished.
    FSOUND_Stream_SetTime(stream, std::min(ms, FSOUND_Stream_GetLengthMs(stream) - 1));
  }
}

// Returns the module's time after the move, or -1 when the handle is unknown or the kit refuses
// the order.
int vorami_moveModuleToOrder(MusicHandle handle, int order) {
  FMUSIC_MODULE* module = lookUp(music.modules, handle);
  return module && FMUSIC_SetOrder(module, order) ? FMUSIC_GetTime(module) : -1;
}

namespace {

MusicHandle handleArgument(lua_State* state) { return lua_tointeger(state, 1); }

// A new handle, or nil for a failed load.
int pushHandle(lua_State* state, MusicHandle handle) {
  // Lua treats 0 as true and nil as false, so a script can test the result directly, even for the
  // first handle.
  if (handle < 0)
    lua_pushnil(state);
  else
    lua_pushinteger(state, static_cast<lua_Integer>(handle));
  return 1;
}

// The 1 returned here, as in the helpers below, tells Lua how many results are on the stack; it is
// not the value.
int pushNumber(lua_State* state, int value) {
  lua_pushnumber(state, value);
  return 1;
}

int pushInteger(lua_State* state, int value) {
  lua_pushinteger(state, value);
  return 1;
}

int pushBoolean(lua_State* state, bool value) {
  lua_pushboolean(state, value);
  return 1;
}

int vorami_luaLoadMusicModule(lua_State* state) {
  return pushHandle(state, vorami_loadMusicModule(lua_tolstring(state, 1, nullptr)));
}

int vorami_luaPlayMusicModule(lua_State* state) {
  vorami_playMusicModule(handleArgument(state));
  return 0;
}

int vorami_luaIsMusicModuleFinished(lua_State* state) {
  return pushBoolean(state, vorami_isMusicModuleFinished(handleArgument(state)));
}

int vorami_luaGetMusicModuleTime(lua_State* state) {
  return pushNumber(state, vorami_musicModuleTime(handleArgument(state)));
}

int vorami_luaGetMusicModuleRow(lua_State* state) {
  return pushInteger(state, vorami_musicModuleRow(handleArgument(state)));
}

int vorami_luaGetMusicModulePattern(lua_State* state) {
  return pushInteger(state, vorami_musicModulePattern(handleArgument(state)));
}

int vorami_luaGetMusicModuleOrder(lua_State* state) {
  return pushInteger(state, vorami_musicModuleOrder(handleArgument(state)));
}

int vorami_luaLoadMusicStream(lua_State* state) {
  return pushHandle(state, vorami_loadMusicStream(lua_tolstring(state, 1, nullptr)));
}

int vorami_luaPlayMusicStream(lua_State* state) {
  // The start time counts only when there are exactly two arguments; with any other number the
  // stream plays from its beginning.
  const float start = lua_gettop(state) == 2 ? vorami_floatArgument(state, 2) : 0.0f;
  vorami_playMusicStream(handleArgument(state), start);
  return 0;
}

int vorami_luaIsMusicStreamFinished(lua_State* state) {
  return pushBoolean(state, vorami_isMusicStreamFinished(handleArgument(state)));
}

int vorami_luaGetMusicStreamTime(lua_State* state) {
  return pushNumber(state, vorami_musicStreamTime(handleArgument(state)));
}

// The two play functions name no result kind because they push nothing. The load functions are
// marked HandleOrNil to match pushHandle.
const ScriptFunction musicFunctions[] = {
    {1, "loadMusicModule", vorami_luaLoadMusicModule, ScriptResult::HandleOrNil},
    {2, "playMusicModule", vorami_luaPlayMusicModule},
    {3, "isMusicModuleFinished", vorami_luaIsMusicModuleFinished, ScriptResult::Boolean},
    {4, "getMusicModuleTime", vorami_luaGetMusicModuleTime, ScriptResult::Number},
    {5, "getMusicModuleRow", vorami_luaGetMusicModuleRow, ScriptResult::Number},
    {6, "getMusicModulePattern", vorami_luaGetMusicModulePattern, ScriptResult::Number},
    {7, "getMusicModuleOrder", vorami_luaGetMusicModuleOrder, ScriptResult::Number},
    {8, "loadMusicStream", vorami_luaLoadMusicStream, ScriptResult::HandleOrNil},
    {9, "playMusicStream", vorami_luaPlayMusicStream},
    {10, "isMusicStreamFinished", vorami_luaIsMusicStreamFinished, ScriptResult::Boolean},
    {11, "getMusicStreamTime", vorami_luaGetMusicStreamTime, ScriptResult::Number},
};

}  // namespace

// The handlers are private to this unit, so the rest of the program reaches them through this
// topic.
const ScriptTopic vorami_musicTopic = vorami_topic(musicFunctions);
