// The LuaJIT build's FFI bindings of the most called script functions.
#include "script/compiled_calls.h"

#include "drawing/primitives.h"
#include "drawing/style_state.h"

namespace {

// The operations the bindings call, laid out as the Lua side declares them.
struct CompiledCalls {
  void (*vertex)(double x, double y, double z);
  void (*texCoord)(float s, float t);
  void (*normal)(double x, double y, double z);
  void (*color)(float red, float green, float blue, float alpha);
  void (*line)(const float from[3], const float to[3]);
  void (*triangle)(const float a[3], const float b[3], const float c[3]);
};

const CompiledCalls calls = {vorami_gfxVertex, vorami_gfxTexCoord, vorami_gfxNormal,
                             vorami_gfxColor,  vorami_gfxLine,     vorami_gfxTriangle};

// Each function keeps its handler's rules: a count that the handler refuses
// does nothing, a texture coordinate only with exactly five arguments, and
// every argument read as lua_tonumber reads it (numbers, numeric strings,
// everything else and missing ones as 0).
const char* const kBindings = R"(
local ffi = require("ffi")
local calls = ffi.cast(ffi.typeof([[const struct {
  void (*vertex)(double, double, double);
  void (*texCoord)(float, float);
  void (*normal)(double, double, double);
  void (*color)(float, float, float, float);
  void (*line)(const float *, const float *);
  void (*triangle)(const float *, const float *, const float *);
} *]]), ...)
local vertexCall, texCoordCall, normalCall = calls.vertex, calls.texCoord, calls.normal
local colorCall, lineCall, triangleCall = calls.color, calls.line, calls.triangle
local corners = ffi.new("float[9]")
local type, tonumber, select = type, tonumber, select

local function number(value)
  if type(value) == "number" then return value end
  if type(value) == "string" then return tonumber(value) or 0 end
  return 0
end

function vertex(...)
  local x, y, z, s, t = ...
  if select("#", ...) == 5 then texCoordCall(number(s), number(t)) end
  vertexCall(number(x), number(y), number(z))
end

function normal(x, y, z)
  normalCall(number(x), number(y), number(z))
end

function color(...)
  if select("#", ...) ~= 4 then return end
  local red, green, blue, alpha = ...
  colorCall(number(red), number(green), number(blue), number(alpha))
end

function line(...)
  if select("#", ...) ~= 6 then return end
  local ax, ay, az, bx, by, bz = ...
  corners[0], corners[1], corners[2] = number(ax), number(ay), number(az)
  corners[3], corners[4], corners[5] = number(bx), number(by), number(bz)
  lineCall(corners, corners + 3)
end

function triangle(...)
  if select("#", ...) ~= 9 then return end
  local ax, ay, az, bx, by, bz, cx, cy, cz = ...
  corners[0], corners[1], corners[2] = number(ax), number(ay), number(az)
  corners[3], corners[4], corners[5] = number(bx), number(by), number(bz)
  corners[6], corners[7], corners[8] = number(cx), number(cy), number(cz)
  triangleCall(corners, corners + 3, corners + 6)
end
)";

}  // namespace

void vorami_bindCompiledCalls(lua_State* state) {
  luaL_loadstring(state, kBindings);
  lua_pushlightuserdata(state, const_cast<CompiledCalls*>(&calls));
  lua_call(state, 1, 0);
}
