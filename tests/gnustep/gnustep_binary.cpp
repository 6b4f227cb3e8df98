// The GNUstep shell's absolute path, given to this file alone
// (tests/gnustep/CMakeLists.txt), as build_paths.cpp has the others.
#include "gnustep_binary.h"

const char kGnustepBinary[] = VORAMI_GNUSTEP_BINARY;
