#error "the sound kit knows no GL, Lua or images: GL/glu.h has no place in it"
