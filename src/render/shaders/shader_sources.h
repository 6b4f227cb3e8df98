// The shader renderer's GLSL, written once; the version line is the platform's.
#pragma once

// The vertex and fragment shaders, each with the version line (and the
// precision an ES shader needs) in front.
const char* vorami_vertexShaderSource();
const char* vorami_fragmentShaderSource();
