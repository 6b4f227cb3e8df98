#error "the sound kit knows no GL, Lua or images: GL/gl.h has no place in it"
