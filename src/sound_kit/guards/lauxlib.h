#error "the sound kit knows no GL, Lua or images: lauxlib.h has no place in it"
