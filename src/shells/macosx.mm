// Start-up shell for Mac OS X. Makes the process a regular desktop
// application with the standard application and window menus, enters the
// bundle's Resources folder (where demo.lua and the files it names live) and
// runs the entry from the launch notification, exiting with its result. The
// desktop's quit command becomes a quit event for the frame loop.
#import <AppKit/AppKit.h>
#include <CoreFoundation/CoreFoundation.h>
#import <Foundation/Foundation.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run/run.h"
#include "shells/desktop_launch.h"

// The private process-services calls that give a process the foreground
// abilities of a regular application (menu bar, Dock icon, key focus), also
// when it was started from a terminal rather than by the Finder.
extern "C" {
typedef struct CPSProcessSerNum {
  uint32_t lo;
  uint32_t hi;
} CPSProcessSerNum;
int16_t CPSGetCurrentProcess(CPSProcessSerNum* process);
int16_t CPSEnableForegroundOperation(CPSProcessSerNum* process, uint32_t, uint32_t, uint32_t, uint32_t);
int16_t CPSSetFrontProcess(CPSProcessSerNum* process);
}

// AppKit implements this but no longer declares it.
@interface NSApplication (VoramiApplicationMenu)
- (void)setAppleMenu:(NSMenu*)menu;
@end

#if defined(__APPLE__)
static_assert(NSEventModifierFlagOption == vorami_kOptionKeyMask &&
                  NSEventModifierFlagCommand == vorami_kCommandKeyMask,
              "menu modifier masks");
#else
static_assert(NSAlternateKeyMask == vorami_kOptionKeyMask && NSCommandKeyMask == vorami_kCommandKeyMask,
              "menu modifier masks");
#endif

// The argument vector for the entry, how the process was started, and
// whether the entry runs already (which closes the vector to documents).
static int gArgc;
static char** gArgv;
static BOOL gFinderLaunch;
static BOOL gCalledAppMainline = NO;

@interface SDLApplication : NSApplication
@end

@implementation SDLApplication

// The Quit item and the system's quit requests end the run through the
// frame loop, so the engine shuts down the way it does on Escape.
- (void)terminate:(id)sender {
  (void)sender;
  vorami_postQuitRequest();
}

@end

@interface SDLMain : NSObject <NSApplicationDelegate>
- (void)setupWorkingDirectory:(BOOL)shouldChdir;
@end

@implementation SDLMain

// Relative names in the script resolve in the bundle's Resources, however
// the application was started.
- (void)setupWorkingDirectory:(BOOL)shouldChdir {
  (void)shouldChdir;
  NSString* resources = [[NSBundle mainBundle] resourcePath];
  if (resources != nil) [[NSFileManager defaultManager] changeCurrentDirectoryPath:resources];
}

- (BOOL)application:(NSApplication*)application openFile:(NSString*)filename {
  (void)application;
  return vorami_takeDocument([filename UTF8String], gFinderLaunch, gCalledAppMainline, gArgc, gArgv) ? YES : NO;
}

// The entry runs the whole demo from here and the process ends with it;
// AppKit's own event loop never gets control back.
- (void)applicationDidFinishLaunching:(NSNotification*)notification {
  (void)notification;
  [self setupWorkingDirectory:gFinderLaunch];
  gCalledAppMainline = YES;
  std::exit(SDL_main(gArgc, gArgv));
}

@end

namespace {

// Each call only when the one before succeeded; a failure leaves the process
// as it is and the application starts all the same.
void bringToForeground() {
  CPSProcessSerNum process;
  if (CPSGetCurrentProcess(&process) == 0 && CPSEnableForegroundOperation(&process, 0x03, 0x3C, 0x2C, 0x1103) == 0 &&
      CPSSetFrontProcess(&process) == 0)
    [SDLApplication sharedApplication];
}

// "CFBundleName" from the bundle's Info.plist when it holds a non-empty
// text, else the process name.
std::string applicationName() {
  const char* bundleName = nullptr;
  CFBundleRef bundle = CFBundleGetMainBundle();
  CFDictionaryRef info = bundle != nullptr ? CFBundleGetInfoDictionary(bundle) : nullptr;
  if (info != nullptr) {
    id value = (id)CFDictionaryGetValue(info, CFSTR("CFBundleName"));
    if ([value isKindOfClass:[NSString class]]) bundleName = [value UTF8String];
  }
  return vorami_applicationName(bundleName, [[[NSProcessInfo processInfo] processName] UTF8String]);
}

NSString* text(const std::string& value) { return [NSString stringWithUTF8String:value.c_str()]; }

NSMenu* menuWithItems(NSString* title, const std::vector<vorami_MenuItem>& items) {
  NSMenu* menu = [[[NSMenu alloc] initWithTitle:title] autorelease];
  for (const vorami_MenuItem& item : items) {
    if (item.action == nullptr) {
      [menu addItem:[NSMenuItem separatorItem]];
      continue;
    }
    NSMenuItem* entry = [[NSMenuItem alloc] initWithTitle:text(item.title)
                                                   action:NSSelectorFromString(text(item.action))
                                            keyEquivalent:text(item.key)];
    if (item.modifiers != 0) [entry setKeyEquivalentModifierMask:item.modifiers];
    [menu addItem:entry];
    [entry release];
  }
  return menu;
}

// A menu reaches the menu bar as the submenu of an item of the main menu.
void attachToMainMenu(NSMenu* menu, NSString* title) {
  NSMenuItem* holder = [[NSMenuItem alloc] initWithTitle:title action:nullptr keyEquivalent:@""];
  [holder setSubmenu:menu];
  [[NSApp mainMenu] addItem:holder];
  [holder release];
}

}  // namespace

int main(int argc, char* argv[]) {
  gFinderLaunch = vorami_isFinderLaunch(argc, argv) ? YES : NO;
  if (!vorami_buildLaunchArguments(argc, argv, gFinderLaunch, gArgc, gArgv)) {
    std::fputs("vorami: out of memory\n", stderr);
    return -1;
  }
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  [SDLApplication sharedApplication];
  bringToForeground();
  [NSApp setMainMenu:[[[NSMenu alloc] init] autorelease]];

  NSMenu* applicationMenu = menuWithItems(@"", vorami_applicationMenuItems(applicationName()));
  attachToMainMenu(applicationMenu, @"");
  [NSApp setAppleMenu:applicationMenu];

  NSMenu* windowMenu = menuWithItems(@"Window", vorami_windowMenuItems());
  attachToMainMenu(windowMenu, @"Window");
  [NSApp setWindowsMenu:windowMenu];

  SDLMain* delegate = [[SDLMain alloc] init];
  [NSApp setDelegate:delegate];
  [NSApp run];
  [delegate release];
  [pool release];
  return 0;
}
