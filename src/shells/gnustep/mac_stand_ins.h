#pragma once
// What the GNUstep build's stand-ins for the Mac-only calls saw.
#include <string>

// The process-services calls made so far, in order, with their arguments.
const std::string& vorami_foregroundCalls();
