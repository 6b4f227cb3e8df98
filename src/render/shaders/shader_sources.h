// The shader renderer's GLSL, written once; the version line is the platform's.
#pragma once
#include <string>

// What a program does beyond drawing coloured vertices: each is compiled in
// or left out, as a uniform switch would still cost every fragment the work
// of both ways on a software rasteriser.
struct ShaderFeatures {
  bool lighting;
  bool flatShading;
  bool texturing;
  bool stippled;
  bool wideLines;  // triangles whose corners move in the window
  bool points;     // points, whose size the program gives
  int fog;         // 0 none; 1 linear, 2 exponential, 3 squared exponential
  // One colour for the whole draw, unlit, from a uniform: the vertices carry
  // none, as Mesa's own fixed pipeline draws a colour that does not vary.
  bool constantColor;

  // A number for each different set, below 512.
  unsigned int key() const {
    return unsigned(lighting) | unsigned(flatShading) << 1 | unsigned(texturing) << 2 | unsigned(stippled) << 3 |
           unsigned(wideLines) << 4 | unsigned(points) << 5 | unsigned(fog) << 6 | unsigned(constantColor) << 8;
  }
};

// The vertex or fragment shader with the features, the version line (and
// the precision an ES shader needs) in front.
std::string vorami_vertexShaderSource(const ShaderFeatures& features);
std::string vorami_fragmentShaderSource(const ShaderFeatures& features);
