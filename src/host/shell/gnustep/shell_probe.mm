// Test hook of the GNUstep build of the Mac OS X shell. With VORAMI_SHELL_PROBE
// naming a file, the shell reports there what it gave the entry (working
// directory, arguments), the application and delegate classes, the menus it
// built and the foreground calls it made, and, when the entry returns, its
// result. After a SIGUSR1 the next event poll offers the delegate a late
// document and then sends the quit command the way the desktop does while the
// frame loop polls events: VORAMI_SHELL_PROBE_QUIT=menu chooses the Quit item
// of the application menu, =terminate sends terminate: to the application.
// The linker routes the shell's call of the entry and the frame loop's event
// polls through here (--wrap).
#import <AppKit/AppKit.h>
#include <SDL.h>
#include <objc/runtime.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/shell/gnustep/mac_stand_ins.h"

extern "C" int __real_SDL_main(int argc, char* argv[]);
extern "C" int __real_SDL_PollEvent(SDL_Event* event);

namespace {

FILE* report = nullptr;
volatile sig_atomic_t quitWanted = 0;
bool quitSent = false;
NSMenu* applicationMenu = nil;

// Who the shell declared the application menu: AppKit has no getter for it.
IMP originalSetAppleMenu = nullptr;
void noteAppleMenu(id application, SEL selector, NSMenu* menu) {
  applicationMenu = menu;
  reinterpret_cast<void (*)(id, SEL, NSMenu*)>(originalSetAppleMenu)(application, selector, menu);
}

const char* utf8(NSString* text) { return text != nil ? [text UTF8String] : "(nil)"; }

void reportMenu(NSMenu* menu) {
  std::fprintf(report, "menu \"%s\"%s%s\n", utf8([menu title]), menu == applicationMenu ? " application" : "",
               menu == [NSApp windowsMenu] ? " windows" : "");
  for (NSInteger i = 0; i < [menu numberOfItems]; ++i) {
    NSMenuItem* item = [menu itemAtIndex:i];
    if ([item isSeparatorItem]) {
      std::fputs("separator\n", report);
      continue;
    }
    const bool holder = [item hasSubmenu];
    std::fprintf(report, "%s \"%s\" %s \"%s\"", holder ? "holder" : "item", utf8([item title]),
                 [item action] != nullptr ? utf8(NSStringFromSelector([item action])) : "-",
                 utf8([item keyEquivalent]));
    if ([[item keyEquivalent] length] != 0)
      std::fprintf(report, " 0x%lx", static_cast<unsigned long>([item keyEquivalentModifierMask]));
    std::fputc('\n', report);
    if (holder) reportMenu([item submenu]);
  }
}

void askForQuit(int) { quitWanted = 1; }

NSMenuItem* quitItem(NSInteger& index) {
  for (index = 0; index < [applicationMenu numberOfItems]; ++index) {
    NSMenuItem* item = [applicationMenu itemAtIndex:index];
    // The runtime keeps one selector per name and type: compare by name.
    if (sel_isEqual([item action], @selector(terminate:))) return item;
  }
  return nil;
}

void sendQuit() {
  BOOL taken = [(id)[NSApp delegate] application:NSApp openFile:@"late-document.txt"];
  std::fprintf(report, "late document %s\n", taken ? "taken" : "refused");
  const char* how = std::getenv("VORAMI_SHELL_PROBE_QUIT");
  if (how != nullptr && std::strcmp(how, "terminate") == 0) {
    [NSApp terminate:nil];
    std::fputs("sent terminate:\n", report);
  } else {
    NSInteger index = 0;
    NSMenuItem* item = quitItem(index);
    if (item == nil) {
      std::fputs("no Quit item\n", report);
    } else {
      [applicationMenu performActionForItemAtIndex:index];
      std::fprintf(report, "chose \"%s\"\n", utf8([item title]));
    }
  }
  std::fflush(report);
}

}  // namespace

@interface NSApplication (VoramiShellProbe)
@end

@implementation NSApplication (VoramiShellProbe)

// Runs when the program is loaded, before main, once the class's own methods
// are in place.
+ (void)load {
  Method method = class_getInstanceMethod(self, @selector(setAppleMenu:));
  if (method != nullptr) originalSetAppleMenu = method_setImplementation(method, reinterpret_cast<IMP>(noteAppleMenu));
}

@end

extern "C" int __wrap_SDL_main(int argc, char* argv[]) {
  const char* path = std::getenv("VORAMI_SHELL_PROBE");
  if (path != nullptr) report = std::fopen(path, "w");
  if (report == nullptr) return __real_SDL_main(argc, argv);

  std::fprintf(report, "application %s delegate %s\n", class_getName([NSApp class]),
               class_getName([(id)[NSApp delegate] class]));
  std::fprintf(report, "foreground %s\n", vorami_foregroundCalls().c_str());
  NSBundle* bundle = [NSBundle mainBundle];
  std::fprintf(report, "bundle %s resources %s\n", utf8([bundle bundlePath]), utf8([bundle resourcePath]));
  char cwd[PATH_MAX];
  std::fprintf(report, "cwd %s\n", getcwd(cwd, sizeof cwd) != nullptr ? cwd : "(unknown)");
  std::fprintf(report, "argc %d\n", argc);
  for (int i = 0; i <= argc; ++i) std::fprintf(report, "argv[%d] %s\n", i, argv[i] != nullptr ? argv[i] : "(null)");
  reportMenu([NSApp mainMenu]);
  std::fflush(report);
  signal(SIGUSR1, askForQuit);

  const int result = __real_SDL_main(argc, argv);
  std::fprintf(report, "entry returned %d\n", result);
  std::fclose(report);
  return result;
}

extern "C" int __wrap_SDL_PollEvent(SDL_Event* event) {
  if (quitWanted && !quitSent && report != nullptr) {
    quitSent = true;
    sendQuit();
  }
  return __real_SDL_PollEvent(event);
}
