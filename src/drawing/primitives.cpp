// Lines, triangles and free shapes built from vertices.
#include "drawing/primitives.h"

#include <string>

#include "drawing/style_state.h"
#include "drawing/vertex_batch.h"
#include "ground/arguments.h"
#include "ground/window_handle.h"

namespace {

// Turns script calls for lines, triangles and vertex-built shapes into calls on the vertex batch,
// which holds the geometry back until a flush. The handlers read their numbers from the Lua stack,
// warn about odd arguments if warnings are on, and pass plain values to drawing functions that do
// nothing without a window. A free shape takes beginShape, then its vertices, then endShape; the
// open shape itself is tracked by the batch, not here. Normals and texture coordinates apply to
// the vertices that follow them.
Primitive primitiveFor(ShapeKind kind) {
  switch (kind) {
    case ShapeKind::Points: return Primitive::Points;
    case ShapeKind::Lines: return Primitive::Lines;
    case ShapeKind::LineStrip: return Primitive::LineStrip;
    case ShapeKind::Triangles: return Primitive::Triangles;
    case ShapeKind::TriangleStrip: return Primitive::TriangleStrip;
    case ShapeKind::Quads: return Primitive::Quads;
    case ShapeKind::QuadStrip: return Primitive::QuadStrip;
    case ShapeKind::Polygon: break;
  }
  return Primitive::Polygon;
}

}  // namespace

void vorami_gfxLine(const float from[3], const float to[3]) {
  // Asks vorami_hasWindow rather than vorami_gfxReady, as the functions below do too, because the
  // latter flushes: every line would then be drawn alone and an open shape pushed into immediate
  // mode.
  if (vorami_hasWindow()) vorami_batchLine(from, to);
}

void vorami_gfxTriangle(const float a[3], const float b[3], const float c[3]) {
  if (!vorami_hasWindow()) return;
  const StyleState& style = vorami_styleState();
  // A null colour tells the batch to leave that part out. Held vertices get a copy of the colour
  // now, so a later fill or stroke leaves this triangle as it is.
  vorami_batchTriangle(a, b, c, style.useFill ? style.fillColor : nullptr,
                       style.useStroke ? style.strokeColor : nullptr);
}

void vorami_gfxBeginShape(ShapeKind kind) {
  if (vorami_hasWindow()) vorami_batchBeginShape(primitiveFor(kind));
}

void vorami_gfxEndShape() {
  if (vorami_hasWindow()) vorami_batchEndShape();
}

void vorami_gfxTexCoord(float s, float t) {
  if (vorami_hasWindow()) vorami_batchTexCoord(s, t);
}

void vorami_gfxVertex(double x, double y, double z) {
  if (vorami_hasWindow()) vorami_batchVertex(x, y, z);
}

void vorami_gfxNormal(double x, double y, double z) {
  if (vorami_hasWindow()) vorami_batchNormal(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

namespace {

// Reads `count` corners of three numbers each, starting at argument 1.
void readCorners(lua_State* state, float (*corners)[3], int count) {
  // Corner 0 reads arguments 1 to 3, corner 1 arguments 4 to 6, corner 2 arguments 7 to 9.
  for (int corner = 0; corner < count; ++corner) vorami_floatArguments(state, corner * 3 + 1, 3, corners[corner]);
}

// The kinds are declared in the order scripts number them from 0; every
// number beyond the table is the polygon.
ShapeKind shapeKindFromNumber(lua_Integer number) {
  // The cast holds only while ShapeKind keeps its order: 0 is Points, 6 is QuadStrip, and -1 or 7
  // gives Polygon.
  return number >= 0 && number <= 6 ? static_cast<ShapeKind>(number) : ShapeKind::Polygon;
}

// line and triangle draw nothing unless they get every coordinate.
void warnCorners(lua_State* state, int numbers) {
  vorami_warnInsideShape(state);
  const int count = lua_gettop(state);
  if (count != numbers)
    vorami_warnCall(state, "got " + vorami_countText(count, "number") + "; needs " + std::to_string(numbers) +
                               ", so nothing is drawn");
  else
    vorami_warnNonNumbers(state, 1, numbers);
}

// Arguments 4 and 5 are checked only when vorami_luaVertex would read them.
void warnVertex(lua_State* state) { vorami_warnNonNumbers(state, 1, lua_gettop(state) == 5 ? 5 : 3); }

int vorami_luaLine(lua_State* state) {
  if (vorami_argumentWarnings) warnCorners(state, 6);
  if (lua_gettop(state) != 6) return 0;
  float corners[2][3];
  readCorners(state, corners, 2);
  vorami_gfxLine(corners[0], corners[1]);
  return 0;
}

int vorami_luaTriangle(lua_State* state) {
  if (vorami_argumentWarnings) warnCorners(state, 9);
  if (lua_gettop(state) != 9) return 0;
  float corners[3][3];
  readCorners(state, corners, 3);
  vorami_gfxTriangle(corners[0], corners[1], corners[2]);
  return 0;
}

int vorami_luaBeginShape(lua_State* state) {
  if (vorami_argumentWarnings) {
    vorami_warnDrawingCall(state, 1);
    vorami_noteShapeOpen(true);
  }
  vorami_gfxBeginShape(shapeKindFromNumber(lua_tointeger(state, 1)));
  return 0;
}

int vorami_luaEndShape(lua_State*) {
  if (vorami_argumentWarnings) vorami_noteShapeOpen(false);
  vorami_gfxEndShape();
  return 0;
}

int vorami_luaVertex(lua_State* state) {
  if (vorami_argumentWarnings) warnVertex(state);
  // Only exactly five arguments carry a texture coordinate.
  if (lua_gettop(state) == 5) vorami_gfxTexCoord(vorami_floatArgument(state, 4), vorami_floatArgument(state, 5));
  // The texture coordinate has to be set before this call, because the vertex takes the current
  // one; a later vertex with three numbers keeps it.
  vorami_gfxVertex(lua_tonumber(state, 1), lua_tonumber(state, 2), lua_tonumber(state, 3));
  return 0;
}

int vorami_luaNormal(lua_State* state) {
  if (vorami_argumentWarnings) vorami_warnNonNumbers(state, 1, 3);
  vorami_gfxNormal(lua_tonumber(state, 1), lua_tonumber(state, 2), lua_tonumber(state, 3));
  return 0;
}

const ScriptFunction primitivesFunctions[] = {
    {22, "line", vorami_luaLine},
    {23, "triangle", vorami_luaTriangle},
    {35, "beginShape", vorami_luaBeginShape},
    {36, "endShape", vorami_luaEndShape},
    {37, "vertex", vorami_luaVertex},
    {38, "normal", vorami_luaNormal},
};

}  // namespace

const ScriptTopic vorami_primitivesTopic = vorami_topic(primitivesFunctions);
