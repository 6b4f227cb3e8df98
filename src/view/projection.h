// Views: the orthographic view, the perspective camera, billboards and the depth test.
#pragma once
#include "ground/script_function.h"

// The view's own numbers; the matrices, the viewport and the depth test are
// the renderer's.
struct ViewState {
  // The perspective the next camera uses: the vertical field of view in
  // degrees, width over height, and the clipping planes.
  float fov;
  float aspect;
  float zNear;
  float zFar;
  // The depth planes of the orthographic view.
  float orthoNear;
  float orthoFar;
};

const ViewState& vorami_viewState();
// Sets the view's numbers back to their start-up values and, once the window
// exists, the renderer's view back to a new window's: both matrix stacks emptied to
// the identity (the modelview one current), the viewport the whole window,
// the depth test off.
void vorami_resetViewState();
void vorami_gfxSetOrtho(float width, float height);
void vorami_gfxRestoreProjection();
// Pushes the projection and replaces it with the stored perspective times the
// look-at; lookAt holds eye, centre and up, three numbers each.
void vorami_gfxSetCamera(const float lookAt[9]);
// Store the perspective for the next camera; neither touches the renderer.
void vorami_gfxSetPerspective(float fov, float aspect, float zNear, float zFar);
void vorami_gfxResetPerspective();
void vorami_gfxBillboard();
void vorami_gfxNoBillboard();
void vorami_gfxSetDepthTest(bool on);

extern const ScriptTopic vorami_projectionTopic;
