// Script argument readers that need more than a line, and the argument warnings.
#include "ground/arguments.h"

#include <cstdio>
#include <set>

bool vorami_argumentWarnings = false;

namespace {

bool shape_open = false;
// The call sites already warned about, as "FILE:LINE: NAME".
std::set<std::string> warned_sites;

// The name the script host registered the running handler under, or the
// name the caller used for it.
std::string runningFunctionName(lua_State* state) {
  if (const char* name = lua_tostring(state, lua_upvalueindex(1))) return name;
  lua_Debug frame;
  if (lua_getstack(state, 0, &frame) && lua_getinfo(state, "n", &frame) && frame.name) return frame.name;
  return "?";
}

// The nearest script line on the stack: a handler called through pcall has
// a C function between it and the line.
std::string callSite(lua_State* state) {
  lua_Debug frame;
  for (int level = 1; lua_getstack(state, level, &frame); ++level) {
    if (!lua_getinfo(state, "Sl", &frame) || frame.currentline <= 0) continue;
    return std::string(frame.short_src) + ":" + std::to_string(frame.currentline);
  }
  return "?";
}

}  // namespace

std::string vorami_valueText(lua_State* state, int index) {
  // Numbers in the reference interpreter's format on every build: LuaJIT's
  // own writes every NaN as "nan", whatever its sign.
  if (lua_type(state, index) == LUA_TNUMBER) {
    char text[64];
    std::snprintf(text, sizeof text, "%.14g", static_cast<double>(lua_tonumber(state, index)));
    return text;
  }
  if (const char* text = lua_tostring(state, index)) return text;
  return std::string("(") + luaL_typename(state, index) + ")";
}

void vorami_warnCall(lua_State* state, const std::string& what) {
  const std::string site = callSite(state) + ": " + runningFunctionName(state);
  if (!warned_sites.insert(site).second) return;
  std::fprintf(stderr, "%s %s\n", site.c_str(), what.c_str());
  std::fflush(stderr);
}

void vorami_warnNonNumbers(lua_State* state, int first, int last) {
  for (int index = first; index <= last; ++index) {
    if (lua_type(state, index) == LUA_TNONE || lua_isnumber(state, index)) continue;
    vorami_warnCall(state, std::string("got a ") + luaL_typename(state, index) + " as argument " +
                               std::to_string(index) + "; it reads 0");
    return;
  }
}

void vorami_warnInsideShape(lua_State* state) {
  if (shape_open) vorami_warnCall(state, "between beginShape and endShape; OpenGL ignores it there");
}

void vorami_warnDrawingCall(lua_State* state, int numbers) {
  vorami_warnInsideShape(state);
  vorami_warnNonNumbers(state, 1, numbers);
}

std::string vorami_countText(int count, const char* noun) {
  if (count == 0) return std::string("no ") + noun + "s";
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

void vorami_noteShapeOpen(bool open) { shape_open = open; }

void vorami_resetArgumentWarnings() {
  shape_open = false;
  warned_sites.clear();
}
