// The OpenGL entry points the shader renderer calls: those OpenGL 3.3 core,
// OpenGL ES 3.0 and WebGL 2 share, from the platform's own headers.
#pragma once
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
// Mesa's libGL exports every entry point of the compatibility context.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#endif
