// The OpenGL name of each blending factor, which both renderers hand to glBlendFunc.
#pragma once
#include "render/renderer.h"

// GL_ZERO, GL_ONE, GL_SRC_ALPHA and so on, as a GLenum.
unsigned int vorami_glBlendFactor(BlendFactor factor);
