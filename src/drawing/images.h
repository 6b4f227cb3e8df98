// Images: files loaded into textures, textured rectangles, texturing on and off.
#pragma once
#include "ground/script_function.h"

// The image operations below the handlers; before the window exists nothing
// reaches the renderer and a load fails.
// Loads a file into a new texture: its name, or 0 after the two error lines.
int vorami_gfxLoadImage(const char* path);
void vorami_gfxShowImage(int texture, float x, float y, float w, float h);
void vorami_gfxUseTexture(int texture);
void vorami_gfxNoTexture();
// Deletes every texture loaded so far and, once the window exists, switches
// texturing off with no texture bound, as a new window has it.
void vorami_resetImageState();

extern const ScriptTopic vorami_imagesTopic;
