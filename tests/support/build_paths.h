// Where the tests find the sources and what the build made, as absolute
// paths. They are compiled into build_paths.cpp alone, so every other file
// of the tests compiles to the same object in any clone of the repository
// and ccache finds it again (./dev.sh).
#pragma once

extern const char kSourceDir[];      // the repository's root
extern const char kToolsDir[];       // the build's tools/, the media generators
extern const char kVoramiBinary[];   // the real vorami
extern const char kShutdownProbe[];  // preloaded to list the threads left after shut-down
extern const char kCallbackProbe[];  // preloaded to count what the audio callback calls
extern const char kDisplayKeeper[];  // keeps a server of the tests' display pool
extern const char kDisplayPool[];    // the folder of that pool's slots
extern const char kWebEngineDir[];   // the web engine's page, vorami.js and vorami.wasm
