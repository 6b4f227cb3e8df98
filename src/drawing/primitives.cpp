#include "drawing/primitives.h"

#include <GL/gl.h>

#include "drawing/style_state.h"
#include "host/window.h"

namespace {

GLenum primitiveFor(lua_Integer kind) {
  switch (kind) {
    case 0: return GL_POINTS;
    case 1: return GL_LINES;
    case 2: return GL_LINE_STRIP;
    case 3: return GL_TRIANGLES;
    case 4: return GL_TRIANGLE_STRIP;
    case 5: return GL_QUADS;
    case 6: return GL_QUAD_STRIP;
    default: return GL_POLYGON;
  }
}

// Reads `count` corners of three numbers each, starting at argument 1.
void readCorners(lua_State* state, float (*corners)[3], int count) {
  for (int corner = 0; corner < count; ++corner)
    for (int axis = 0; axis < 3; ++axis)
      corners[corner][axis] = vorami_floatArgument(state, corner * 3 + axis + 1);
}

}  // namespace

void vorami_gfxLine(const float from[3], const float to[3]) {
  if (!vorami_hasWindow()) return;
  glBegin(GL_LINES);
  glVertex3fv(from);
  glVertex3fv(to);
  glEnd();
}

void vorami_gfxTriangle(const float a[3], const float b[3], const float c[3]) {
  if (!vorami_hasWindow()) return;
  if (use_fill) {
    glBegin(GL_TRIANGLES);
    glColor4fv(fill_color);
    glVertex3fv(a);
    glVertex3fv(b);
    glVertex3fv(c);
    glEnd();
  }
  if (use_stroke) {
    // One strip back to the first corner, so a stipple pattern runs on
    // across the corners instead of restarting on every edge.
    glColor4fv(stroke_color);
    glBegin(GL_LINE_STRIP);
    glVertex3fv(a);
    glVertex3fv(b);
    glVertex3fv(c);
    glVertex3fv(a);
    glEnd();
  }
}

void vorami_gfxBeginShape(lua_Integer kind) {
  if (vorami_hasWindow()) glBegin(primitiveFor(kind));
}

void vorami_gfxEndShape() {
  if (vorami_hasWindow()) glEnd();
}

void vorami_gfxTexCoord(float s, float t) {
  if (vorami_hasWindow()) glTexCoord2f(s, t);
}

void vorami_gfxVertex(double x, double y, double z) {
  if (vorami_hasWindow()) glVertex3d(x, y, z);
}

void vorami_gfxNormal(double x, double y, double z) {
  if (vorami_hasWindow()) glNormal3d(x, y, z);
}

int vorami_luaLine(lua_State* state) {
  if (lua_gettop(state) != 6) return 0;
  float corners[2][3];
  readCorners(state, corners, 2);
  vorami_gfxLine(corners[0], corners[1]);
  return 0;
}

int vorami_luaTriangle(lua_State* state) {
  if (lua_gettop(state) != 9) return 0;
  float corners[3][3];
  readCorners(state, corners, 3);
  vorami_gfxTriangle(corners[0], corners[1], corners[2]);
  return 0;
}

int vorami_luaBeginShape(lua_State* state) {
  vorami_gfxBeginShape(lua_tointeger(state, 1));
  return 0;
}

int vorami_luaEndShape(lua_State*) {
  vorami_gfxEndShape();
  return 0;
}

int vorami_luaVertex(lua_State* state) {
  // Only exactly five arguments carry a texture coordinate.
  if (lua_gettop(state) == 5)
    vorami_gfxTexCoord(vorami_floatArgument(state, 4), vorami_floatArgument(state, 5));
  vorami_gfxVertex(lua_tonumber(state, 1), lua_tonumber(state, 2), lua_tonumber(state, 3));
  return 0;
}

int vorami_luaNormal(lua_State* state) {
  vorami_gfxNormal(lua_tonumber(state, 1), lua_tonumber(state, 2), lua_tonumber(state, 3));
  return 0;
}
