// Core Foundation's bundle calls of the Mac OS X shell, declared for GNUstep, which lacks them.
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
