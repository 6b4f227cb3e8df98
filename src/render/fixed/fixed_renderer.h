// The fixed-function renderer: OpenGL 1.x, vertex arrays and immediate mode.
#pragma once
#include "render/renderer.h"

Renderer& vorami_fixedRenderer();
