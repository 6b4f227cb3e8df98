// The style state: colours, shading, line and point style, stipple and blending.
#pragma once
#include <cstdint>

#include "ground/script_function.h"

// What the style keeps itself; the rest of it lives in the renderer. Only triangle
// reads it.
struct StyleState {
  bool useFill;    // triangle draws its face, in fillColor
  bool useStroke;  // triangle draws its outline, in strokeColor
  float fillColor[4];
  float strokeColor[4];
};

enum class ColorMode { Flat, Smooth };

enum class BlendMode {
  Transparency,     // source by its alpha over the destination
  AddByAlpha,       // source by its alpha added
  SubtractByAlpha,  // source by its alpha taken off the destination
  Add,              // source added as it is
  MultiplyInvert,   // source by the inverted destination, plus both multiplied
};

const StyleState& vorami_styleState();
// Sets the stored style back to its start-up values and, once the window
// exists, the style the renderer holds (current and clear colour, shading, line
// width, point size, stipple, blending) back to a new window's.
void vorami_resetStyleState();

// The style operations below the handlers. Those that act on the renderer
// leave it alone until the window exists; the stored values change regardless.
void vorami_gfxBackground(float red, float green, float blue, float alpha);
void vorami_gfxFill(float red, float green, float blue, float alpha);
void vorami_gfxNoFill();
void vorami_gfxStroke(float red, float green, float blue, float alpha);
void vorami_gfxNoStroke();
void vorami_gfxColor(float red, float green, float blue, float alpha);
void vorami_gfxColorMode(ColorMode mode);
void vorami_gfxStrokeWeight(float width);
void vorami_gfxPointSize(float size);
void vorami_gfxStipple(uint16_t factor, uint16_t pattern);
void vorami_gfxNoStipple();
void vorami_gfxBlending(BlendMode mode);
void vorami_gfxNoBlending();

extern const ScriptTopic vorami_styleTopic;
