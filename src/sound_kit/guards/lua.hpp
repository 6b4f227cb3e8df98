#error "the sound kit knows no GL, Lua or images: lua.hpp has no place in it"
