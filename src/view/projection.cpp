// Views: the orthographic view, the perspective camera, billboards and the depth test.
#include "view/projection.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "drawing/vertex_batch.h"
#include "ground/arguments.h"
#include "ground/window_handle.h"
#include "render/renderer.h"

namespace {

// Script handlers at the bottom of the code turn Lua arguments into plain floats and pass them to
// the vorami_gfx functions, which drive the renderer. The perspective is only stored: camera reads
// it later, so perspective has to come first to affect that camera. Ortho and camera each push the
// projection stack and restoreProjection pops it, while billboard and noBillboard pair up the same
// way on the modelview stack. Calls that reach the renderer do nothing until it is ready, but the
// stored numbers can change at any time.
constexpr float kDefaultFov = 60.0f;
constexpr float kDefaultZNear = 1.0f;
constexpr float kDefaultZFar = 100.0f;

// The aspect does not follow the window until perspective resets it.
constexpr ViewState kViewAtStart = {kDefaultFov, 1.3f, kDefaultZNear, kDefaultZFar, 0.0f, 200.0f};

// Written only by the reset and by vorami_gfxSetPerspective; the orthographic planes therefore
// keep their start values, 0 and 200.
ViewState view = kViewAtStart;

}  // namespace

// The reference is to the live state, so later perspective calls and resets show through it.
const ViewState& vorami_viewState() { return view; }

// The stored numbers are reset ahead of the readiness check, so they return to their start values
// even without a window.
void vorami_resetViewState() {
  view = kViewAtStart;
  if (!vorami_gfxReady()) return;
  Renderer& renderer = vorami_renderer();
  renderer.emptyMatrixStack(MatrixStack::Projection);
  renderer.emptyMatrixStack(MatrixStack::Modelview);
  renderer.setViewport(0, 0, vorami_windowHandle().width, vorami_windowHandle().height);
  renderer.setDepthTest(false);
}

// A side of exactly -1 stands for the window's own, each side by itself: in a 640 x 480 window, -1
// and 200 give a box from -320 to 320 across and -100 to 100 up, with the origin in the centre.
void vorami_gfxSetOrtho(float width, float height) {
  if (!vorami_gfxReady()) return;
  // The box is multiplied onto the projection in force, not onto the identity.
  Renderer& renderer = vorami_renderer();
  // Saves the projection for vorami_gfxRestoreProjection; without a matching restore, the next
  // ortho multiplies onto this one.
  renderer.pushMatrix(MatrixStack::Projection);
  const WindowHandle& window = vorami_windowHandle();
  if (width == -1.0f) width = static_cast<float>(window.width);
  if (height == -1.0f) height = static_cast<float>(window.height);
  const float halfWidth = width * 0.5f;
  const float halfHeight = height * 0.5f;
  // The viewport stays the whole window whatever the box, so a smaller box is stretched: 320 x 240
  // in a 640 x 480 window enlarges the drawing twofold.
  renderer.setViewport(0, 0, window.width, window.height);
  renderer.multiplyOrtho(MatrixStack::Projection, -halfWidth, halfWidth, -halfHeight, halfHeight, view.orthoNear,
                         view.orthoFar);
}

void vorami_gfxRestoreProjection() {
  if (vorami_gfxReady()) vorami_renderer().popMatrix(MatrixStack::Projection);
}

void vorami_gfxSetCamera(const float lookAt[9]) {
  if (!vorami_gfxReady()) return;
  Renderer& renderer = vorami_renderer();
  renderer.pushMatrix(MatrixStack::Projection);
  // Unlike the orthographic view, the camera drops the projection in force, so nested cameras do
  // not combine.
  renderer.loadIdentity(MatrixStack::Projection);
  renderer.multiplyPerspective(MatrixStack::Projection, view.fov, view.aspect, view.zNear, view.zFar);
  double eyeCentreUp[9];
  for (int value = 0; value < 9; ++value) eyeCentreUp[value] = lookAt[value];
  // The look-at goes onto the projection stack too, after the perspective, so points are moved
  // into the eye's space first and the modelview matrix stays untouched.
  renderer.multiplyLookAt(MatrixStack::Projection, eyeCentreUp);
}

// A camera already set keeps its matrix; only the next vorami_gfxSetCamera reads these values.
void vorami_gfxSetPerspective(float fov, float aspect, float zNear, float zFar) {
  view.fov = fov;
  view.aspect = aspect;
  view.zNear = zNear;
  view.zFar = zFar;
}

void vorami_gfxResetPerspective() {
  const WindowHandle& window = vorami_windowHandle();
  // Divided as doubles because integer division would cut 640 / 480 to 1 instead of 1.333.
  const double aspect = static_cast<double>(window.width) / static_cast<double>(window.height);
  vorami_gfxSetPerspective(kDefaultFov, static_cast<float>(aspect), kDefaultZNear, kDefaultZFar);
}

// Turns the upper-left block into the identity but keeps the translation in elements 12 to 14, so
// what is drawn next stays in place yet loses the rotation and scale in force.
void vorami_gfxBillboard() {
  if (!vorami_gfxReady()) return;
  Renderer& renderer = vorami_renderer();
  // The unchanged matrix stays beneath the copy, ready for vorami_gfxNoBillboard to bring back.
  renderer.pushMatrix(MatrixStack::Modelview);
  float matrix[16];
  renderer.readMatrix(MatrixStack::Modelview, matrix);
  // Column-major: the upper-left 3 x 3 block holds rotation and scale.
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) matrix[column * 4 + row] = column == row ? 1.0f : 0.0f;
  renderer.loadMatrix(MatrixStack::Modelview, matrix);
}

void vorami_gfxNoBillboard() {
  if (vorami_gfxReady()) vorami_renderer().popMatrix(MatrixStack::Modelview);
}

void vorami_gfxSetDepthTest(bool on) {
  if (vorami_gfxReady()) vorami_renderer().setDepthTest(on);
}

namespace {

// Truncates toward zero as a conversion to a 32-bit integer does, but
// saturates instead of overflowing and reads NaN as 0.
float wholeNumber(lua_Number value) {
  if (std::isnan(value)) return 0.0f;
  const double low = std::numeric_limits<int32_t>::min();
  const double high = std::numeric_limits<int32_t>::max();
  // Clamped before the cast, since converting an out-of-range double to an integer is undefined:
  // 2.9 gives 2, -2.9 gives -2 and 3e9 stops at the upper limit.
  const double clamped = value < low ? low : (value > high ? high : value);
  return static_cast<float>(static_cast<int32_t>(clamped));
}

void warnCamera(lua_State* state) {
  vorami_warnInsideShape(state);
  const int count = lua_gettop(state);
  if (count < 9)
    vorami_warnCall(state, "got " + vorami_countText(count, "number") +
                               "; needs 9, so all are ignored and it looks from the origin at the origin");
  else
    vorami_warnNonNumbers(state, 1, 9);
}

// No arguments at all is the regular way to ask for the defaults, so only one to three draw the
// message about the count.
void warnPerspective(lua_State* state) {
  const int count = lua_gettop(state);
  if (count > 0 && count < 4)
    vorami_warnCall(
        state, "got " + vorami_countText(count, "number") + "; needs 4, so all are ignored and the defaults come back");
  else
    vorami_warnNonNumbers(state, 1, 4);
}

int vorami_luaOrtho(lua_State* state) {
  if (vorami_argumentWarnings) vorami_warnDrawingCall(state, lua_gettop(state) == 2 ? 2 : 0);
  // Anything but exactly two arguments means the window's own size.
  float width = -1.0f;
  float height = -1.0f;
  // Whole numbers only: ortho(320.7, 240) uses 320, and -1.5 truncates to -1, which again selects
  // the window's width.
  if (lua_gettop(state) == 2) {
    width = wholeNumber(lua_tonumber(state, 1));
    height = wholeNumber(lua_tonumber(state, 2));
  }
  vorami_gfxSetOrtho(width, height);
  return 0;
}

int vorami_luaRestoreProjection(lua_State* state) {
  if (vorami_argumentWarnings) vorami_warnDrawingCall(state, 0);
  vorami_gfxRestoreProjection();
  return 0;
}

int vorami_luaCamera(lua_State* state) {
  if (vorami_argumentWarnings) warnCamera(state);
  // With fewer than nine numbers none is read: eye and centre at the origin, y up.
  float lookAt[9] = {0, 0, 0, 0, 0, 0, 0, 1, 0};
  // Arguments past the ninth are not read.
  if (lua_gettop(state) >= 9) vorami_floatArguments(state, 1, 9, lookAt);
  vorami_gfxSetCamera(lookAt);
  return 0;
}

int vorami_luaPerspective(lua_State* state) {
  if (vorami_argumentWarnings) warnPerspective(state);
  // Four or more arguments set the perspective from the first four; fewer restore the defaults
  // with the window's current aspect.
  if (lua_gettop(state) >= 4)
    vorami_gfxSetPerspective(vorami_floatArgument(state, 1), vorami_floatArgument(state, 2),
                             vorami_floatArgument(state, 3), vorami_floatArgument(state, 4));
  else
    vorami_gfxResetPerspective();
  return 0;
}

int vorami_luaBillboard(lua_State* state) {
  if (vorami_argumentWarnings) vorami_warnDrawingCall(state, 0);
  vorami_gfxBillboard();
  return 0;
}

int vorami_luaNoBillboard(lua_State* state) {
  if (vorami_argumentWarnings) vorami_warnDrawingCall(state, 0);
  vorami_gfxNoBillboard();
  return 0;
}

int vorami_luaDepthTest(lua_State* state) {
  if (vorami_argumentWarnings) vorami_warnDrawingCall(state, 0);
  vorami_gfxSetDepthTest(true);
  return 0;
}

int vorami_luaNoDepthTest(lua_State* state) {
  if (vorami_argumentWarnings) vorami_warnDrawingCall(state, 0);
  vorami_gfxSetDepthTest(false);
  return 0;
}

// Each row joins a number and a script name to its handler; a new handler is not part of the topic
// until it has a row here.
const ScriptFunction projectionFunctions[] = {
    {45, "ortho", vorami_luaOrtho},         {46, "restoreProjection", vorami_luaRestoreProjection},
    {47, "camera", vorami_luaCamera},       {48, "perspective", vorami_luaPerspective},
    {49, "billboard", vorami_luaBillboard}, {50, "noBillboard", vorami_luaNoBillboard},
    {51, "depthTest", vorami_luaDepthTest}, {52, "noDepthTest", vorami_luaNoDepthTest},
};

}  // namespace

// The table is local to this source, so other code reaches it through this topic; the extern
// declaration in the header gives the constant external linkage.
const ScriptTopic vorami_projectionTopic = vorami_topic(projectionFunctions);
