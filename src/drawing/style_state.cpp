// The style state: colours, shading, line and point style, stipple and blending.
#include "drawing/style_state.h"

#include "drawing/vertex_batch.h"
#include "ground/arguments.h"
#include "ground/window_handle.h"
#include "render/renderer.h"

namespace {

// Keeps the fill and stroke colours with their on/off switches, and passes all other styling on to
// the renderer or the vertex batch. The stored part works without a window and is read when a
// triangle is made. Changes to renderer state go through vorami_gfxReady, which flushes first, so
// geometry already held back is drawn in the style it was made with. Changes to the current colour
// skip that flush, since each held vertex carries its own. The script handlers further down turn
// Lua arguments into these calls.
constexpr StyleState kStyleAtStart = {true, true, {0.5f, 0.5f, 0.5f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};

StyleState style = kStyleAtStart;

Blend blendFor(BlendMode mode) {
  switch (mode) {
    case BlendMode::AddByAlpha: return {BlendEquation::Add, BlendFactor::SourceAlpha, BlendFactor::One};
    case BlendMode::SubtractByAlpha: return {BlendEquation::Subtract, BlendFactor::SourceAlpha, BlendFactor::One};
    case BlendMode::Add: return {BlendEquation::Add, BlendFactor::One, BlendFactor::One};
    case BlendMode::MultiplyInvert:
      return {BlendEquation::Add, BlendFactor::OneMinusDestinationColor, BlendFactor::SourceColor};
    // Leaves the switch for the return below, which gives source * alpha + destination * (1 -
    // alpha): at alpha 0.25, a quarter of the new colour over three quarters of the old.
    case BlendMode::Transparency: break;
  }
  return {BlendEquation::Add, BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha};
}

void storeColor(float color[4], float red, float green, float blue, float alpha) {
  color[0] = red;
  color[1] = green;
  color[2] = blue;
  color[3] = alpha;
}

}  // namespace

// The reference is to the live state, so what it shows changes with the next fill or stroke call.
const StyleState& vorami_styleState() { return style; }

void vorami_resetStyleState() {
  style = kStyleAtStart;
  // The flush in vorami_gfxReady also hands the held current colour back to the renderer, so it
  // has to come before resetStyle; the other way round the old colour would return.
  if (!vorami_gfxReady()) return;
  vorami_renderer().resetStyle();
}

void vorami_gfxBackground(float red, float green, float blue, float alpha) {
  // Vertices held from before are drawn first and then cleared away; without the flush they would
  // turn up on top of the new background.
  if (!vorami_gfxReady()) return;
  const float color[4] = {red, green, blue, alpha};
  vorami_renderer().clear(color, true);
}

// Touches neither the batch nor the renderer, so lines and free shapes do not pick up the fill
// colour from this call.
void vorami_gfxFill(float red, float green, float blue, float alpha) {
  storeColor(style.fillColor, red, green, blue, alpha);
  style.useFill = true;
}

void vorami_gfxNoFill() { style.useFill = false; }

void vorami_gfxStroke(float red, float green, float blue, float alpha) {
  storeColor(style.strokeColor, red, green, blue, alpha);
  style.useStroke = true;
  // The stroke colour also becomes the current colour, which lines and shape vertices use; without
  // a window it is only stored.
  if (vorami_hasWindow()) vorami_batchColor(style.strokeColor);
}

// Affects triangle outlines only: lines are still drawn, in the current colour, which stays as it
// was.
void vorami_gfxNoStroke() { style.useStroke = false; }

void vorami_gfxColor(float red, float green, float blue, float alpha) {
  const float color[4] = {red, green, blue, alpha};
  if (vorami_hasWindow()) vorami_batchColor(color);
}

void vorami_gfxColorMode(ColorMode mode) {
  if (vorami_gfxReady()) vorami_renderer().setShading(mode == ColorMode::Flat ? Shading::Flat : Shading::Smooth);
}

// Width belongs to a whole draw, not to a vertex: a line made at width 1 must be flushed before
// width 4 is set, or it would come out 4 wide.
void vorami_gfxStrokeWeight(float width) {
  if (vorami_gfxReady()) vorami_renderer().setLineWidth(width);
}

void vorami_gfxPointSize(float size) {
  if (vorami_gfxReady()) vorami_renderer().setPointSize(size);
}

void vorami_gfxStipple(uint16_t factor, uint16_t pattern) {
  if (vorami_gfxReady()) vorami_renderer().setStipple(factor, pattern);
}

void vorami_gfxNoStipple() {
  if (vorami_gfxReady()) vorami_renderer().stippleOff();
}

void vorami_gfxBlending(BlendMode mode) {
  if (vorami_gfxReady()) vorami_renderer().setBlend(blendFor(mode));
}

void vorami_gfxNoBlending() {
  if (vorami_gfxReady()) vorami_renderer().blendOff();
}

namespace {

// Reads arguments 1 to 4 as a colour; missing ones read as 0.
void readColor(lua_State* state, float color[4]) { vorami_floatArguments(state, 1, 4, color); }

// Fill and stroke run only with three or four arguments; color insists on four, and background
// takes any count.
bool hasColorCount(lua_State* state) {
  const int count = lua_gettop(state);
  return count == 3 || count == 4;
}

// fill and stroke: three numbers leave alpha 0, other counts do nothing.
void warnFillOrStroke(lua_State* state) {
  const int count = lua_gettop(state);
  if (count == 3)
    vorami_warnCall(state, "got 3 numbers; alpha reads 0, so nothing shows");
  else if (count != 4)
    vorami_warnCall(state, "got " + vorami_countText(count, "number") + "; needs 3 or 4, so it does nothing");
  else
    vorami_warnNonNumbers(state, 1, 4);
}

void warnColor(lua_State* state) {
  const int count = lua_gettop(state);
  if (count != 4)
    vorami_warnCall(state, "got " + vorami_countText(count, "number") + "; needs 4, so it does nothing");
  else
    vorami_warnNonNumbers(state, 1, 4);
}

// background with one or two numbers: the missing colour components read 0
// (its alpha rarely matters, so three numbers are fine).
void warnBackground(lua_State* state) {
  vorami_warnInsideShape(state);
  const int count = lua_gettop(state);
  if (count == 1)
    vorami_warnCall(state, "got 1 number; green and blue read 0, so it clears to a red");
  else if (count == 2)
    vorami_warnCall(state, "got 2 numbers; blue reads 0");
  else
    vorami_warnNonNumbers(state, 1, 4);
}

// Ordinary transparency for every mode number without a row of its own.
BlendMode blendModeFromNumber(lua_Integer number) {
  // The numbers have gaps: 3 and 7 end in the default, as does a missing argument, which reads as
  // 0.
  switch (number) {
    case 1: return BlendMode::AddByAlpha;
    case 2: return BlendMode::SubtractByAlpha;
    case 6: return BlendMode::Add;
    case 8: return BlendMode::MultiplyInvert;
    default: return BlendMode::Transparency;
  }
}

int vorami_luaStipple(lua_State* state) {
  if (vorami_argumentWarnings) vorami_warnDrawingCall(state, lua_gettop(state) >= 2 ? 2 : 1);
  // With one argument this is the pattern, with two it is the factor. The cast keeps the low 16
  // bits, so 65537 becomes 1 and -1 becomes 65535.
  const uint16_t first = static_cast<uint16_t>(lua_tointeger(state, 1));
  if (lua_gettop(state) >= 2)
    vorami_gfxStipple(first, static_cast<uint16_t>(lua_tointeger(state, 2)));
  else
    vorami_gfxStipple(1, first);
  return 0;
}

int vorami_luaNoStipple(lua_State* state) {
  if (vorami_argumentWarnings) vorami_warnDrawingCall(state, 0);
  vorami_gfxNoStipple();
  return 0;
}

int vorami_luaBackground(lua_State* state) {
  if (vorami_argumentWarnings) warnBackground(state);
  float color[4];
  readColor(state, color);
  vorami_gfxBackground(color[0], color[1], color[2], color[3]);
  return 0;
}

int vorami_luaFill(lua_State* state) {
  if (vorami_argumentWarnings) warnFillOrStroke(state);
  if (!hasColorCount(state)) return 0;
  float color[4];
  readColor(state, color);
  vorami_gfxFill(color[0], color[1], color[2], color[3]);
  return 0;
}

int vorami_luaNoFill(lua_State*) {
  vorami_gfxNoFill();
  return 0;
}

int vorami_luaStroke(lua_State* state) {
  if (vorami_argumentWarnings) warnFillOrStroke(state);
  if (!hasColorCount(state)) return 0;
  float color[4];
  readColor(state, color);
  vorami_gfxStroke(color[0], color[1], color[2], color[3]);
  return 0;
}

int vorami_luaNoStroke(lua_State*) {
  vorami_gfxNoStroke();
  return 0;
}

int vorami_luaColor(lua_State* state) {
  if (vorami_argumentWarnings) warnColor(state);
  if (lua_gettop(state) != 4) return 0;
  float color[4];
  readColor(state, color);
  vorami_gfxColor(color[0], color[1], color[2], color[3]);
  return 0;
}

int vorami_luaColorMode(lua_State* state) {
  if (vorami_argumentWarnings) vorami_warnDrawingCall(state, 1);
  // A missing or non-numeric argument reads as 0 and so selects Flat; any other integer selects
  // Smooth.
  vorami_gfxColorMode(lua_tointeger(state, 1) == 0 ? ColorMode::Flat : ColorMode::Smooth);
  return 0;
}

int vorami_luaStrokeWeight(lua_State* state) {
  if (vorami_argumentWarnings) vorami_warnDrawingCall(state, 1);
  vorami_gfxStrokeWeight(vorami_floatArgument(state, 1));
  return 0;
}

int vorami_luaPointSize(lua_State* state) {
  if (vorami_argumentWarnings) vorami_warnDrawingCall(state, 1);
  vorami_gfxPointSize(vorami_floatArgument(state, 1));
  return 0;
}

int vorami_luaBlending(lua_State* state) {
  if (vorami_argumentWarnings) vorami_warnDrawingCall(state, 1);
  vorami_gfxBlending(blendModeFromNumber(lua_tointeger(state, 1)));
  return 0;
}

int vorami_luaNoBlending(lua_State* state) {
  if (vorami_argumentWarnings) vorami_warnDrawingCall(state, 0);
  vorami_gfxNoBlending();
  return 0;
}

// The numbering runs across topics: 35 to 38 stand in the primitives table, so 34 is followed by
// 39 here.
const ScriptFunction styleFunctions[] = {
    {24, "stipple", vorami_luaStipple},       {25, "noStipple", vorami_luaNoStipple},
    {26, "background", vorami_luaBackground}, {27, "fill", vorami_luaFill},
    {28, "noFill", vorami_luaNoFill},         {29, "stroke", vorami_luaStroke},
    {30, "noStroke", vorami_luaNoStroke},     {31, "color", vorami_luaColor},
    {32, "colorMode", vorami_luaColorMode},   {33, "strokeWeight", vorami_luaStrokeWeight},
    {34, "pointSize", vorami_luaPointSize},   {39, "blending", vorami_luaBlending},
    {40, "noBlending", vorami_luaNoBlending},
};

}  // namespace

const ScriptTopic vorami_styleTopic = vorami_topic(styleFunctions);
