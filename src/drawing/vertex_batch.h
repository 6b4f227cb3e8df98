// Lines, triangles and shapes held back in vertex arrays until the next flush.
#pragma once
#include "render/renderer.h"

// Draws everything held back and leaves the renderer exactly as the same
// calls made one by one in immediate mode would have: the current colour,
// texture coordinate and normal, and a shape still open as the renderer's
// immediate primitive. Every operation that changes or reads the renderer's
// state calls it first.
void vorami_gfxFlush();

// Drops what is held back, ends a shape left open and, once the window
// exists, sets the current texture coordinate and normal to a new window's.
// The other resets draw what is held first, so this one comes before them.
void vorami_resetBatchState();

// The current colour, texture coordinate (s, t, 0, 1) and normal, held while
// primitives are gathered, else set on the renderer at once.
void vorami_batchColor(const float color[4]);
void vorami_batchTexCoord(float s, float t);
void vorami_batchNormal(float x, float y, float z);

// A line between two corners with the current attributes.
void vorami_batchLine(const float from[3], const float to[3]);
// A face in `fill`, then the closed outline in `stroke`, either one skipped
// when null; the colour of the last one drawn stays current.
void vorami_batchTriangle(const float a[3], const float b[3], const float c[3], const float fill[4],
                          const float stroke[4]);
// A shape of one primitive, its vertices and its end.
void vorami_batchBeginShape(Primitive primitive);
void vorami_batchVertex(double x, double y, double z);
void vorami_batchEndShape();

// True once the window exists, after a flush: the test every operation that
// acts on the renderer itself opens with.
bool vorami_gfxReady();
