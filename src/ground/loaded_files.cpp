// The files a script has loaded (images, music), told to whoever listens.
#include "ground/loaded_files.h"

namespace {

void (*loaded_file_listener)(const char*) = nullptr;

}  // namespace

void vorami_noteLoadedFile(const char* path) {
  if (path && loaded_file_listener) loaded_file_listener(path);
}

void vorami_setLoadedFileListener(void (*listener)(const char*)) { loaded_file_listener = listener; }
