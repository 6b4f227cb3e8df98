// Test hook of the GNUstep build of the Mac OS X shell.
//
// Test hook of the GNUstep build of the Mac OS X shell. With VORAMI_SHELL_PROBE
// naming a file, the shell reports there every document the framework offers
// its delegate and whether it was taken; what it gave the entry (working
// directory, arguments), the application and delegate classes, the foreground
// calls it made and the menus it built; and, when the entry returns, its
// result. After a SIGUSR1 the next event poll offers the delegate a late
// document and then sends the quit command the way the desktop does while the
// frame loop polls events: VORAMI_SHELL_PROBE_QUIT=menu chooses the Quit item
// of the application menu, =terminate sends terminate: to the application.
// The linker routes the shell's call of the entry and the frame loop's event
// polls through here (--wrap); AppKit's calls are watched by swapping methods.
#import <AppKit/AppKit.h>
#include <SDL.h>
#include <objc/runtime.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shells/gnustep/mac_stand_ins.h"

extern "C" int __real_SDL_main(int argc, char* argv[]);
extern "C" int __real_SDL_PollEvent(SDL_Event* event);

namespace {

volatile sig_atomic_t quitWanted = 0;
bool quitSent = false;
NSMenu* applicationMenu = nil;

// The report, opened on first use; nullptr when no report is asked for.
FILE* report() {
  static FILE* file = [] {
    const char* path = std::getenv("VORAMI_SHELL_PROBE");
    return path != nullptr ? std::fopen(path, "w") : nullptr;
  }();
  return file;
}

void reportLine(const char* format, const char* text = "") {
  std::fprintf(report(), format, text);
  std::fputc('\n', report());
  std::fflush(report());
}

const char* utf8(NSString* text) { return text != nil ? [text UTF8String] : "(nil)"; }

// Installs `replacement` for `selector` of `type` and returns the method's
// own implementation.
IMP swapMethod(Class type, SEL selector, IMP replacement) {
  Method method = class_getInstanceMethod(type, selector);
  return method != nullptr ? method_setImplementation(method, replacement) : nullptr;
}

IMP shellOpenFile = nullptr;
BOOL noteDocument(id delegate, SEL selector, NSApplication* application, NSString* path) {
  const BOOL taken = reinterpret_cast<BOOL (*)(id, SEL, NSApplication*, NSString*)>(shellOpenFile)(delegate, selector,
                                                                                                   application, path);
  std::fprintf(report(), "document %s %s\n", utf8(path), taken ? "taken" : "refused");
  std::fflush(report());
  return taken;
}

// AppKit has no getter for the application menu.
IMP appKitSetAppleMenu = nullptr;
void noteAppleMenu(id application, SEL selector, NSMenu* menu) {
  applicationMenu = menu;
  reinterpret_cast<void (*)(id, SEL, NSMenu*)>(appKitSetAppleMenu)(application, selector, menu);
}

// The delegate is known once the event loop starts, before launching offers
// it any document.
IMP appKitRun = nullptr;
void watchDelegateAndRun(id application, SEL selector) {
  if (report() != nullptr)
    shellOpenFile = swapMethod([(id)[application delegate] class], @selector(application:openFile:),
                               reinterpret_cast<IMP>(noteDocument));
  reinterpret_cast<void (*)(id, SEL)>(appKitRun)(application, selector);
}

void reportMenu(NSMenu* menu) {
  std::fprintf(report(), "menu \"%s\"%s%s\n", utf8([menu title]), menu == applicationMenu ? " application" : "",
               menu == [NSApp windowsMenu] ? " windows" : "");
  for (NSInteger i = 0; i < [menu numberOfItems]; ++i) {
    NSMenuItem* item = [menu itemAtIndex:i];
    if ([item isSeparatorItem]) {
      std::fputs("separator\n", report());
      continue;
    }
    const bool holder = [item hasSubmenu];
    std::fprintf(report(), "%s \"%s\" %s \"%s\"", holder ? "holder" : "item", utf8([item title]),
                 [item action] != nullptr ? utf8(NSStringFromSelector([item action])) : "-",
                 utf8([item keyEquivalent]));
    if ([[item keyEquivalent] length] != 0)
      std::fprintf(report(), " 0x%lx", static_cast<unsigned long>([item keyEquivalentModifierMask]));
    std::fputc('\n', report());
    if (holder) reportMenu([item submenu]);
  }
}

void askForQuit(int) { quitWanted = 1; }

NSInteger quitItemIndex() {
  for (NSInteger index = 0; index < [applicationMenu numberOfItems]; ++index) {
    // The runtime keeps one selector per name and type: compare by name.
    if (sel_isEqual([[applicationMenu itemAtIndex:index] action], @selector(terminate:))) return index;
  }
  return -1;
}

void sendQuit() {
  [(id)[NSApp delegate] application:NSApp openFile:@"late-document.txt"];
  const char* how = std::getenv("VORAMI_SHELL_PROBE_QUIT");
  if (how != nullptr && std::strcmp(how, "terminate") == 0) {
    [NSApp terminate:nil];
    reportLine("sent terminate:");
    return;
  }
  const NSInteger index = quitItemIndex();
  if (index < 0) {
    reportLine("no Quit item");
    return;
  }
  [applicationMenu performActionForItemAtIndex:index];
  reportLine("chose \"%s\"", utf8([[applicationMenu itemAtIndex:index] title]));
}

}  // namespace

@interface NSApplication (VoramiShellProbe)
@end

@implementation NSApplication (VoramiShellProbe)

// Runs when the program is loaded, before main, once AppKit's own methods
// are in place.
+ (void)load {
  appKitSetAppleMenu = swapMethod(self, @selector(setAppleMenu:), reinterpret_cast<IMP>(noteAppleMenu));
  appKitRun = swapMethod(self, @selector(run), reinterpret_cast<IMP>(watchDelegateAndRun));
}

@end

extern "C" int __wrap_SDL_main(int argc, char* argv[]) {
  if (report() == nullptr) return __real_SDL_main(argc, argv);

  std::fprintf(report(), "application %s delegate %s\n", class_getName([NSApp class]),
               class_getName([(id)[NSApp delegate] class]));
  reportLine("foreground %s", vorami_foregroundCalls().c_str());
  NSBundle* bundle = [NSBundle mainBundle];
  reportLine("bundle %s", utf8([bundle bundlePath]));
  char cwd[PATH_MAX];
  reportLine("cwd %s", getcwd(cwd, sizeof cwd) != nullptr ? cwd : "(unknown)");
  std::fprintf(report(), "argc %d\n", argc);
  for (int i = 0; i <= argc; ++i) std::fprintf(report(), "argv[%d] %s\n", i, argv[i] != nullptr ? argv[i] : "(null)");
  reportMenu([NSApp mainMenu]);
  std::fflush(report());
  signal(SIGUSR1, askForQuit);

  const int result = __real_SDL_main(argc, argv);
  std::fprintf(report(), "entry returned %d\n", result);
  std::fclose(report());
  return result;
}

extern "C" int __wrap_SDL_PollEvent(SDL_Event* event) {
  if (quitWanted && !quitSent && report() != nullptr) {
    quitSent = true;
    sendQuit();
  }
  return __real_SDL_PollEvent(event);
}
