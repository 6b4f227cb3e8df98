// Stand-ins for the calls GNUstep lacks, for the GNUstep build of the Mac OS X shell.
//
// Stand-ins, for the GNUstep build of the Mac OS X shell, for the calls that
// GNUstep lacks: the private process-services calls and Core Foundation's
// bundle calls. The bundle calls answer from Foundation, as the Mac's
// toll-free bridging does. Each process-services call is noted for the
// shell probe, and VORAMI_SHELL_FAIL_FOREGROUND=N makes the N-th fail.
#include <CoreFoundation/CoreFoundation.h>
#import <Foundation/Foundation.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "shells/gnustep/mac_stand_ins.h"

namespace {

std::string foregroundCalls;

// 0 for success; the failure code is the one the Mac gives for a process
// that cannot be found.
int16_t noteForegroundCall(int step, const char* call) {
  if (!foregroundCalls.empty()) foregroundCalls += ' ';
  foregroundCalls += call;
  const char* failing = std::getenv("VORAMI_SHELL_FAIL_FOREGROUND");
  return failing != nullptr && std::atoi(failing) == step ? -600 : 0;
}

}  // namespace

const std::string& vorami_foregroundCalls() { return foregroundCalls; }

extern "C" {

struct CPSProcessSerNum {
  uint32_t lo;
  uint32_t hi;
};

int16_t CPSGetCurrentProcess(CPSProcessSerNum* process) {
  process->lo = 0;
  process->hi = 2;
  return noteForegroundCall(1, "CPSGetCurrentProcess");
}

int16_t CPSEnableForegroundOperation(CPSProcessSerNum* process, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  char call[96];
  std::snprintf(call, sizeof call, "CPSEnableForegroundOperation(%u:%u,0x%x,0x%x,0x%x,0x%x)", process->hi, process->lo,
                a, b, c, d);
  return noteForegroundCall(2, call);
}

int16_t CPSSetFrontProcess(CPSProcessSerNum* process) {
  (void)process;
  return noteForegroundCall(3, "CPSSetFrontProcess");
}

CFBundleRef CFBundleGetMainBundle(void) { return (CFBundleRef)[NSBundle mainBundle]; }

CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle) {
  return (CFDictionaryRef)[(NSBundle*)bundle infoDictionary];
}

const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key) {
  return [(NSDictionary*)dictionary objectForKey:(id)key];
}

// A constant string lives as long as the process: one object per literal.
CFStringRef __CFStringMakeConstantString(const char* text) {
  static std::map<std::string, NSString*> made;
  NSString*& string = made[text];
  if (string == nil) string = [[NSString alloc] initWithUTF8String:text];
  return (CFStringRef)string;
}

}  // extern "C"
