// The build's absolute paths, given to this file alone (bench/CMakeLists.txt).
#include "bench_paths.h"

const char kVoramiBinary[] = VORAMI_BINARY;
const char kSourceDir[] = VORAMI_SOURCE_DIR;
