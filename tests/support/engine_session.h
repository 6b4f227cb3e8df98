// The engine run inside the test process, with script code and pixel read-back.
#pragma once
// Runs the engine inside the test process: start-up as the program does it,
// script code run on the engine's Lua state, and pixel read-back.
#include <array>
#include <cstdint>
#include <string>

// vorami_init with the dummy audio driver (unless SDL_AUDIODRIVER is set)
// and the renderer VORAMI_TEST_RENDERER names (test_renderer.h).
void startEngine();
// startEngine, then size(width, height) to make the window and GL context.
void startEngineWithWindow(int width = 640, int height = 480);
// vorami_end, and forgets the window so the next start begins afresh.
void stopEngine();

// Runs Lua code on the engine's state, then draws what it held back; a Lua
// error fails the current test.
void runLua(const std::string& code);
// Runs Lua code and returns its one result as a number.
double evalNumber(const std::string& code);

// Reads one pixel of the back buffer (origin at the bottom left).
std::array<uint8_t, 4> readPixel(int x, int y);

// OpenGL state read back with glGetIntegerv / glGetFloatv.
int readInteger(unsigned int which);
float readFloat(unsigned int which);
std::array<float, 4> readColor(unsigned int which);

// Projection and modelview set so that one unit is one window pixel, with
// the origin at the bottom left and depths from -depth to depth: the
// renderer's, and OpenGL's own for drawing with OpenGL itself.
void usePixelView(double depth = 1);
