// PLACEHOLDER: replaced by the unit's real implementation.
#include "view/projection.h"

float camera_fov; float camera_aspect; float camera_zNear; float camera_zFar; float screen_ortho_near; float screen_ortho_far;
void vorami_setViewDefaults() {}
void vorami_gfxSetOrtho(float, float) {}
void vorami_gfxRestoreProjection() {}
int vorami_luaOrtho(lua_State*) { return 0; }
int vorami_luaRestoreProjection(lua_State*) { return 0; }
int vorami_luaCamera(lua_State*) { return 0; }
int vorami_luaPerspective(lua_State*) { return 0; }
int vorami_luaBillboard(lua_State*) { return 0; }
int vorami_luaNoBillboard(lua_State*) { return 0; }
int vorami_luaDepthTest(lua_State*) { return 0; }
int vorami_luaNoDepthTest(lua_State*) { return 0; }
