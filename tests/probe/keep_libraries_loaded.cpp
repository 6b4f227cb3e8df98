// Preloaded into the sanitizer run: libraries stay loaded once opened, so
// that LeakSanitizer, which reports at exit, can still name the library
// (an OpenGL driver, an audio back end) a stack comes from and apply the
// suppressions for it.
extern "C" int dlclose(void*) { return 0; }
