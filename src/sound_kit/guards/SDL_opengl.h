#error "the sound kit knows no GL, Lua or images: SDL_opengl.h has no place in it"
