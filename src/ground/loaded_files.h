// The files a script has loaded (images, music), told to whoever listens.
#pragma once

// Tells the listener, if there is one, that the script loaded `path` (as the
// script named it, from the demo folder). A null path tells nothing.
void vorami_noteLoadedFile(const char* path);
// Null for none, as in a normal run.
void vorami_setLoadedFileListener(void (*listener)(const char* path));
