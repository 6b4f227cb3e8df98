// The renderer on shaders: only what OpenGL 3.3 core, OpenGL ES 3.0 and
// WebGL 2 share, drawing the pictures the fixed-function pipeline draws.
#pragma once
#include "render/renderer.h"

Renderer& vorami_shaderRenderer();
