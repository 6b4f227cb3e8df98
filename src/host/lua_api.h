#pragma once
// The Lua 5.1 C API with C linkage, for every unit that reads script arguments.
#include <lua.hpp>
