// The desktop shell's decisions that need no window system: launch, arguments, name, menus.
#pragma once
// The desktop start-up shell's decisions that need no window system: how the
// process was started, the argument vector handed to the entry, documents
// added to it during launch, the application's name and its menus. The Mac
// OS X shell calls these; they build and are tested on every platform.
#include <cstddef>
#include <string>
#include <vector>

// Where the shell takes its memory from; the shell's own vectors and copies
// come from here so that a failing allocation can be tried out.
struct vorami_ShellMemory {
  void* (*allocate)(std::size_t size);
  void* (*resize)(void* block, std::size_t size);
  void (*release)(void* block);
};

// malloc, realloc and free.
extern const vorami_ShellMemory vorami_systemMemory;

// True when the second argument starts with "-psn": the Finder passes the
// process serial number that way when it starts an application.
bool vorami_isFinderLaunch(int argc, char* const argv[]);

// Builds the entry's null-terminated argument vector from the process's. A
// Finder start keeps only the program path; otherwise every argument is kept
// (the same pointers, not copies). Returns false, with the outputs untouched,
// when the vector cannot be allocated.
bool vorami_buildLaunchArguments(int argc, char* argv[], bool finderLaunch, int& launchCount, char**& launchVector,
                                 const vorami_ShellMemory& memory = vorami_systemMemory);

// Appends a copy of a document's path to the entry's arguments. Only a Finder
// start takes documents, and only until the entry has been called. Returns 1
// when the path was taken, 0 when it was refused; on a failing allocation the
// count and the vector stay as they were and nothing is kept.
int vorami_takeDocument(const char* path, bool finderLaunch, bool entryCalled, int& launchCount, char**& launchVector,
                        const vorami_ShellMemory& memory = vorami_systemMemory);

// The bundle's name when it has a non-empty one, else the process name.
std::string vorami_applicationName(const char* bundleName, const char* processName);

// Key modifier masks with the desktop's own values.
constexpr unsigned long vorami_kOptionKeyMask = 0x80000;
constexpr unsigned long vorami_kCommandKeyMask = 0x100000;

// One entry of a menu. A separator has no action.
struct vorami_MenuItem {
  std::string title;
  const char* action;       // the selector's name, or nullptr for a separator
  const char* key;          // key equivalent, "" for none
  unsigned long modifiers;  // modifier mask of the key equivalent, 0 with no key
};

// The application menu: About, Hide, Hide Others, Show All and Quit.
std::vector<vorami_MenuItem> vorami_applicationMenuItems(const std::string& applicationName);

// The window menu: Minimize.
std::vector<vorami_MenuItem> vorami_windowMenuItems();
