// PLACEHOLDER: replaced by the unit's real implementation.
#include "music/playback.h"

std::vector<FMUSIC_MODULE*> musicModules; std::vector<FSOUND_STREAM*> musicStreams;
const char* soundErrorString(int) { return ""; }
int vorami_startSound() { return 1; }
void vorami_releaseMusic() {}
int vorami_luaLoadMusicModule(lua_State*) { return 0; }
int vorami_luaPlayMusicModule(lua_State*) { return 0; }
int vorami_luaIsMusicModuleFinished(lua_State*) { return 0; }
int vorami_luaGetMusicModuleTime(lua_State*) { return 0; }
int vorami_luaGetMusicModuleRow(lua_State*) { return 0; }
int vorami_luaGetMusicModulePattern(lua_State*) { return 0; }
int vorami_luaGetMusicModuleOrder(lua_State*) { return 0; }
int vorami_luaLoadMusicStream(lua_State*) { return 0; }
int vorami_luaPlayMusicStream(lua_State*) { return 0; }
int vorami_luaIsMusicStreamFinished(lua_State*) { return 0; }
int vorami_luaGetMusicStreamTime(lua_State*) { return 0; }
