#pragma once
#include "host/lua_api.h"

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

int vorami_luaOrtho(lua_State* state);
int vorami_luaRestoreProjection(lua_State* state);
int vorami_luaCamera(lua_State* state);
int vorami_luaPerspective(lua_State* state);
int vorami_luaBillboard(lua_State* state);
int vorami_luaNoBillboard(lua_State* state);
int vorami_luaDepthTest(lua_State* state);
int vorami_luaNoDepthTest(lua_State* state);
