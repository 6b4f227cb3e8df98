#pragma once
#include <vector>
#include "host/lua_api.h"
#include "sound_kit/sound_kit.h"

extern std::vector<FMUSIC_MODULE*> musicModules;
extern std::vector<FSOUND_STREAM*> musicStreams;

// The text of a sound kit error code; "Unknown error" beyond the table.
const char* soundErrorString(int code);
// Opens the sound output; on failure prints the kit's error text and returns 0.
int vorami_startSound();
// Frees every module, stops and closes every stream, closes the sound kit
// (also after a failed start) and empties both lists.
void vorami_releaseMusic();

int vorami_luaLoadMusicModule(lua_State* state);
int vorami_luaPlayMusicModule(lua_State* state);
int vorami_luaIsMusicModuleFinished(lua_State* state);
int vorami_luaGetMusicModuleTime(lua_State* state);
int vorami_luaGetMusicModuleRow(lua_State* state);
int vorami_luaGetMusicModulePattern(lua_State* state);
int vorami_luaGetMusicModuleOrder(lua_State* state);
int vorami_luaLoadMusicStream(lua_State* state);
int vorami_luaPlayMusicStream(lua_State* state);
int vorami_luaIsMusicStreamFinished(lua_State* state);
int vorami_luaGetMusicStreamTime(lua_State* state);
