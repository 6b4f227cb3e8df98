// The check, before a capture starts, that it can have an OpenGL context whose pictures read back.
#pragma once
#include <string>

// Opens a small window, clears it to a known colour and reads it back the way
// a capture reads its frames, then shuts the video down again. False with a
// one-line reason when no context can be had or it reads back another colour.
bool vorami_captureCanReadPictures(std::string& reason);
