/*
 * Connects the engine to Lua: it creates the interpreter, publishes the C handlers as global
 * functions and runs a script file. The shared state L must be opened first, then given its
 * functions, and only then run a script, since the script finds the handlers by their global
 * names. Load and run errors both end in one reporting routine, which writes to stderr and takes
 * the error value off the Lua stack. The trace function prints values through the same helper as
 * the errors.
 */
#include "host/script.h"

#include <cstdio>

#include "drawing/images.h"
#include "drawing/primitives.h"
#include "drawing/style_state.h"
#include "host/engine.h"
#include "host/window.h"
#include "music/playback.h"
#include "music/fft_data.h"
#include "view/lights_fog.h"
#include "view/projection.h"

// Null until vorami_openScriptState has run; vorami_runScript uses it without a test.
lua_State* L = nullptr;

namespace {

// One row pairs the global name a script calls with the C function that answers. A new row is
// registered, counted and listed by name with no other change here.
struct ScriptFunction {
  const char* name;
  lua_CFunction handler;
};

// The engine's script functions, in the order they are registered.
const ScriptFunction registry[] = {
    {"loadMusicModule", vorami_luaLoadMusicModule},
    {"playMusicModule", vorami_luaPlayMusicModule},
    {"isMusicModuleFinished", vorami_luaIsMusicModuleFinished},
    {"getMusicModuleTime", vorami_luaGetMusicModuleTime},
    {"getMusicModuleRow", vorami_luaGetMusicModuleRow},
    {"getMusicModulePattern", vorami_luaGetMusicModulePattern},
    {"getMusicModuleOrder", vorami_luaGetMusicModuleOrder},
    {"loadMusicStream", vorami_luaLoadMusicStream},
    {"playMusicStream", vorami_luaPlayMusicStream},
    {"isMusicStreamFinished", vorami_luaIsMusicStreamFinished},
    {"getMusicStreamTime", vorami_luaGetMusicStreamTime},
    {"getSoundFFT", vorami_luaGetSoundFFT},
    {"swap_buffers", vorami_luaSwapBuffers},
    {"loading_progress_bar", vorami_luaLoadingProgressBar},
    {"trace", vorami_luaTrace},
    {"antialias", vorami_luaAntialias},
    {"fullscreen", vorami_luaFullScreen},
    {"size", vorami_luaSize},
    {"windowTitle", vorami_luaWindowTitle},
    {"setupIsDone", vorami_luaSetupIsDone},
    {"quit", vorami_luaQuit},
    {"line", vorami_luaLine},
    {"triangle", vorami_luaTriangle},
    {"stipple", vorami_luaStipple},
    {"noStipple", vorami_luaNoStipple},
    {"background", vorami_luaBackground},
    {"fill", vorami_luaFill},
    {"noFill", vorami_luaNoFill},
    {"stroke", vorami_luaStroke},
    {"noStroke", vorami_luaNoStroke},
    {"color", vorami_luaColor},
    {"colorMode", vorami_luaColorMode},
    {"strokeWeight", vorami_luaStrokeWeight},
    {"pointSize", vorami_luaPointSize},
    {"beginShape", vorami_luaBeginShape},
    {"endShape", vorami_luaEndShape},
    {"vertex", vorami_luaVertex},
    {"normal", vorami_luaNormal},
    {"blending", vorami_luaBlending},
    {"noBlending", vorami_luaNoBlending},
    {"loadImage", vorami_luaLoadImage},
    {"image", vorami_luaImage},
    {"useTexture", vorami_luaUseTexture},
    {"noTexture", vorami_luaNoTexture},
    {"ortho", vorami_luaOrtho},
    {"restoreProjection", vorami_luaRestoreProjection},
    {"camera", vorami_luaCamera},
    {"perspective", vorami_luaPerspective},
    {"billboard", vorami_luaBillboard},
    {"noBillboard", vorami_luaNoBillboard},
    {"depthTest", vorami_luaDepthTest},
    {"noDepthTest", vorami_luaNoDepthTest},
    {"noLights", vorami_luaNoLights},
    {"lightEnabled", vorami_luaLightEnabled},
    {"lightPosition", vorami_luaLightPosition},
    {"lightAmbient", vorami_luaLightAmbient},
    {"lightDiffuse", vorami_luaLightDiffuse},
    {"lightSpotDirection", vorami_luaLightSpotDirection},
    {"fogMode", vorami_luaFogMode},
    {"fogDensity", vorami_luaFogDensity},
    {"fogStartEnd", vorami_luaFogStartEnd},
    {"fogColor", vorami_luaFogColor},
};

// Writes a value's text up to its first zero byte, or its type for a value
// that has no text, so the line is always written.
void writeValueText(lua_State* state, int index) {
  // Only strings and numbers have text. trace(12) writes "12", trace(true) writes "(boolean)" and
  // trace() writes "(no value)". lua_tostring also turns a number into a string in its stack slot.
  const char* text = lua_tostring(state, index);
  if (text)
    std::fputs(text, stderr);
  else
    std::fprintf(stderr, "(%s)", luaL_typename(state, index));
}

}  // namespace

const int vorami_functionCount = sizeof(registry) / sizeof(registry[0]);

// Valid indices run from 0 to vorami_functionCount - 1; outside them the result is null, so a
// caller can also walk the names until null.
const char* vorami_functionName(int index) {
  return index >= 0 && index < vorami_functionCount ? registry[index].name : nullptr;
}

void vorami_openScriptState() {
  L = luaL_newstate();
  luaL_openlibs(L);
}

void vorami_registerFunctions(lua_State* state) {
  // lua_setfield pops the closure just pushed, so the stack ends as it began. A global that
  // already has one of these names is replaced.
  for (const ScriptFunction& function : registry) {
    lua_pushcclosure(state, function.handler, 0);
    lua_setfield(state, LUA_GLOBALSINDEX, function.name);
  }
}

// Returns 0 only when the file cannot be read or compiled. A script that starts and then fails has
// its error reported, but the result is still 1.
int vorami_runScript(const char* path) {
  int loaded = luaL_loadfile(L, path);
  if (loaded != 0) {
    vorami_reportErrors(L, loaded);
    return 0;
  }
  // The script's return values, if any, stay on the stack. On failure only the error value is left
  // there, which is what vorami_reportErrors expects.
  vorami_reportErrors(L, lua_pcall(L, 0, LUA_MULTRET, 0));
  return 1;
}

// A status of 0 leaves the stack alone. Any other needs the error value on top, which is printed
// and popped. A script may raise a value without text, such as a table, and then its type is shown
// as "(table)".
void vorami_reportErrors(lua_State* state, int status) {
  if (status == 0) return;
  std::fputs("ERROR -- ", stderr);
  writeValueText(state, -1);
  std::fputs("\n", stderr);
  std::fflush(stderr);
  lua_pop(state, 1);
}

// Prints the first argument only and gives the script no result.
int vorami_luaTrace(lua_State* state) {
  std::fputs("trace: ", stderr);
  writeValueText(state, 1);
  std::fputs("\n", stderr);
  std::fflush(stderr);
  return 0;
}
