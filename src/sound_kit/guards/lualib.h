#error "the sound kit knows no GL, Lua or images: lualib.h has no place in it"
