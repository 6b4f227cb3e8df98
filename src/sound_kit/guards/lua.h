#error "the sound kit knows no GL, Lua or images: lua.h has no place in it"
