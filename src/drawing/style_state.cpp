#include "drawing/style_state.h"

#include <GL/gl.h>

#include "host/window.h"

int32_t use_fill;
int32_t use_stroke;
float stroke_color[4];
float fill_color[4];
float screen_background[4];

namespace {

struct BlendMode {
  GLenum equation;
  GLenum source;
  GLenum destination;
};

BlendMode blendModeFor(lua_Integer mode) {
  switch (mode) {
    case 1: return {GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE};
    case 2: return {GL_FUNC_SUBTRACT, GL_SRC_ALPHA, GL_ONE};
    case 6: return {GL_FUNC_ADD, GL_ONE, GL_ONE};
    case 8: return {GL_FUNC_ADD, GL_ONE_MINUS_DST_COLOR, GL_SRC_COLOR};
    // Ordinary alpha blending, for every mode number without a row of its own.
    default: return {GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
  }
}

void storeColor(float color[4], float red, float green, float blue, float alpha) {
  color[0] = red;
  color[1] = green;
  color[2] = blue;
  color[3] = alpha;
}

// Reads arguments 1 to 4 as a colour; missing ones read as 0.
void readColor(lua_State* state, float color[4]) {
  for (int i = 0; i < 4; ++i) color[i] = vorami_floatArgument(state, i + 1);
}

bool hasColorCount(lua_State* state) {
  const int count = lua_gettop(state);
  return count == 3 || count == 4;
}

}  // namespace

void vorami_setStyleDefaults() {
  storeColor(screen_background, 0.3f, 0.3f, 0.3f, 0.0f);
  storeColor(stroke_color, 1.0f, 1.0f, 1.0f, 1.0f);
  storeColor(fill_color, 0.5f, 0.5f, 0.5f, 1.0f);
  use_fill = 1;
  use_stroke = 1;
}

void vorami_gfxBackground(float red, float green, float blue, float alpha) {
  storeColor(screen_background, red, green, blue, alpha);
  if (!vorami_hasWindow()) return;
  glClearColor(red, green, blue, alpha);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void vorami_gfxFill(float red, float green, float blue, float alpha) {
  storeColor(fill_color, red, green, blue, alpha);
  use_fill = 1;
}

void vorami_gfxStroke(float red, float green, float blue, float alpha) {
  storeColor(stroke_color, red, green, blue, alpha);
  use_stroke = 1;
  if (vorami_hasWindow()) glColor4fv(stroke_color);
}

void vorami_gfxColor(float red, float green, float blue, float alpha) {
  if (vorami_hasWindow()) glColor4f(red, green, blue, alpha);
}

void vorami_gfxColorMode(lua_Integer mode) {
  if (vorami_hasWindow()) glShadeModel(mode == 0 ? GL_FLAT : GL_SMOOTH);
}

void vorami_gfxStrokeWeight(float width) {
  if (vorami_hasWindow()) glLineWidth(width);
}

void vorami_gfxPointSize(float size) {
  if (vorami_hasWindow()) glPointSize(size);
}

void vorami_gfxStipple(uint16_t factor, uint16_t pattern) {
  if (!vorami_hasWindow()) return;
  glEnable(GL_LINE_STIPPLE);
  // OpenGL clamps the factor to 1..256 itself.
  glLineStipple(factor, pattern);
}

void vorami_gfxNoStipple() {
  if (vorami_hasWindow()) glDisable(GL_LINE_STIPPLE);
}

void vorami_gfxBlending(lua_Integer mode) {
  if (!vorami_hasWindow()) return;
  const BlendMode blend = blendModeFor(mode);
  glEnable(GL_BLEND);
  glBlendEquation(blend.equation);
  glBlendFunc(blend.source, blend.destination);
}

void vorami_gfxNoBlending() {
  if (vorami_hasWindow()) glDisable(GL_BLEND);
}

int vorami_luaStipple(lua_State* state) {
  const uint16_t first = static_cast<uint16_t>(lua_tointeger(state, 1));
  if (lua_gettop(state) >= 2)
    vorami_gfxStipple(first, static_cast<uint16_t>(lua_tointeger(state, 2)));
  else
    vorami_gfxStipple(1, first);
  return 0;
}

int vorami_luaNoStipple(lua_State*) {
  vorami_gfxNoStipple();
  return 0;
}

int vorami_luaBackground(lua_State* state) {
  float color[4];
  readColor(state, color);
  vorami_gfxBackground(color[0], color[1], color[2], color[3]);
  return 0;
}

int vorami_luaFill(lua_State* state) {
  if (!hasColorCount(state)) return 0;
  float color[4];
  readColor(state, color);
  vorami_gfxFill(color[0], color[1], color[2], color[3]);
  return 0;
}

int vorami_luaNoFill(lua_State*) {
  use_fill = 0;
  return 0;
}

int vorami_luaStroke(lua_State* state) {
  if (!hasColorCount(state)) return 0;
  float color[4];
  readColor(state, color);
  vorami_gfxStroke(color[0], color[1], color[2], color[3]);
  return 0;
}

int vorami_luaNoStroke(lua_State*) {
  use_stroke = 0;
  return 0;
}

int vorami_luaColor(lua_State* state) {
  if (lua_gettop(state) != 4) return 0;
  float color[4];
  readColor(state, color);
  vorami_gfxColor(color[0], color[1], color[2], color[3]);
  return 0;
}

int vorami_luaColorMode(lua_State* state) {
  vorami_gfxColorMode(lua_tointeger(state, 1));
  return 0;
}

int vorami_luaStrokeWeight(lua_State* state) {
  vorami_gfxStrokeWeight(vorami_floatArgument(state, 1));
  return 0;
}

int vorami_luaPointSize(lua_State* state) {
  vorami_gfxPointSize(vorami_floatArgument(state, 1));
  return 0;
}

int vorami_luaBlending(lua_State* state) {
  vorami_gfxBlending(lua_tointeger(state, 1));
  return 0;
}

int vorami_luaNoBlending(lua_State*) {
  vorami_gfxNoBlending();
  return 0;
}
