// Views: the orthographic view, the perspective camera, billboards and the depth test.
#pragma once
#include "ground/script_function.h"

extern float camera_fov;
extern float camera_aspect;
extern float camera_zNear;
extern float camera_zFar;
extern float screen_ortho_near;
extern float screen_ortho_far;

void vorami_setViewDefaults();
void vorami_gfxSetOrtho(float width, float height);
void vorami_gfxRestoreProjection();
// Pushes the projection and replaces it with the stored perspective times the
// look-at; lookAt holds eye, centre and up, three numbers each.
void vorami_gfxSetCamera(const float lookAt[9]);
// Store the perspective for the next camera; neither touches OpenGL.
void vorami_gfxSetPerspective(float fov, float aspect, float zNear, float zFar);
void vorami_gfxResetPerspective();
void vorami_gfxBillboard();
void vorami_gfxNoBillboard();
void vorami_gfxSetDepthTest(bool on);

extern const ScriptTopic vorami_projectionTopic;
