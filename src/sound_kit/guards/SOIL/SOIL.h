#error "the sound kit knows no GL, Lua or images: SOIL/SOIL.h has no place in it"
