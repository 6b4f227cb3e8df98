// Core Foundation's bundle calls that the Mac OS X shell makes, declared for
// GNUstep, which has no Core Foundation; mac_stand_ins.mm implements them.
#pragma once
#ifdef __cplusplus
extern "C" {
#endif
typedef const struct __CFBundle* CFBundleRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef const struct __CFString* CFStringRef;
CFBundleRef CFBundleGetMainBundle(void);
CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);
const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key);
CFStringRef __CFStringMakeConstantString(const char* text);
#define CFSTR(text) __CFStringMakeConstantString("" text "")
#ifdef __cplusplus
}
#endif
