// Lines, triangles and free shapes built from vertices.
#pragma once
#include "ground/script_function.h"

enum class ShapeKind { Points, Lines, LineStrip, Triangles, TriangleStrip, Quads, QuadStrip, Polygon };

// The geometry operations below the handlers; none acts before the window
// exists. A corner is x, y and z.
void vorami_gfxLine(const float from[3], const float to[3]);
// The face in the fill colour, then the closed outline in the stroke colour,
// each only while its switch is on.
void vorami_gfxTriangle(const float a[3], const float b[3], const float c[3]);
void vorami_gfxBeginShape(ShapeKind kind);
void vorami_gfxEndShape();
void vorami_gfxTexCoord(float s, float t);
void vorami_gfxVertex(double x, double y, double z);
void vorami_gfxNormal(double x, double y, double z);

extern const ScriptTopic vorami_primitivesTopic;
