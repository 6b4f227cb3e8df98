// The build's absolute paths, given to this file alone (tests/CMakeLists.txt).
#include "build_paths.h"

const char kSourceDir[] = VORAMI_SOURCE_DIR;
const char kToolsDir[] = VORAMI_TOOLS_DIR;
const char kVoramiBinary[] = VORAMI_BINARY;
const char kShutdownProbe[] = VORAMI_SHUTDOWN_PROBE;
const char kCallbackProbe[] = VORAMI_CALLBACK_PROBE;
const char kDisplayKeeper[] = VORAMI_DISPLAY_KEEPER;
const char kDisplayPool[] = VORAMI_DISPLAY_POOL;
const char kWebEngineDir[] = VORAMI_WEB_ENGINE_DIR;
