// PLACEHOLDER: replaced by the unit's real implementation.
#include "drawing/style_state.h"

int32_t use_fill; int32_t use_stroke; float stroke_color[4]; float fill_color[4]; float screen_background[4];
void vorami_setStyleDefaults() {}
int vorami_luaStipple(lua_State*) { return 0; }
int vorami_luaNoStipple(lua_State*) { return 0; }
int vorami_luaBackground(lua_State*) { return 0; }
int vorami_luaFill(lua_State*) { return 0; }
int vorami_luaNoFill(lua_State*) { return 0; }
int vorami_luaStroke(lua_State*) { return 0; }
int vorami_luaNoStroke(lua_State*) { return 0; }
int vorami_luaColor(lua_State*) { return 0; }
int vorami_luaColorMode(lua_State*) { return 0; }
int vorami_luaStrokeWeight(lua_State*) { return 0; }
int vorami_luaPointSize(lua_State*) { return 0; }
int vorami_luaBlending(lua_State*) { return 0; }
int vorami_luaNoBlending(lua_State*) { return 0; }
