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

int vorami_luaOrtho(lua_State* state);
int vorami_luaRestoreProjection(lua_State* state);
int vorami_luaCamera(lua_State* state);
int vorami_luaPerspective(lua_State* state);
int vorami_luaBillboard(lua_State* state);
int vorami_luaNoBillboard(lua_State* state);
int vorami_luaDepthTest(lua_State* state);
int vorami_luaNoDepthTest(lua_State* state);
