// The Lua 5.1 C API with C linkage, for every unit that reads script arguments.
#pragma once
#include <lua.hpp>
