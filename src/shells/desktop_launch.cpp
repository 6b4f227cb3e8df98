// The desktop shell's decisions that need no window system: launch, arguments, name, menus.
#include "shells/desktop_launch.h"

#include <cstdlib>
#include <cstring>

// Prepares what a desktop launch needs as plain data, with no window system calls.
// vorami_buildLaunchArguments makes a null-terminated argument vector, and vorami_takeDocument may
// later grow it by one path, so both must be given the same memory functions. The name and menu
// functions just return values.
const vorami_ShellMemory vorami_systemMemory = {std::malloc, std::realloc, std::free};

bool vorami_isFinderLaunch(int argc, char* const argv[]) {
  return argc >= 2 && argv[1] != nullptr && std::strncmp(argv[1], "-psn", 4) == 0;
}

bool vorami_buildLaunchArguments(int argc, char* argv[], bool finderLaunch, int& launchCount, char**& launchVector,
                                 const vorami_ShellMemory& memory) {
  // A Finder launch keeps the program's name alone, which leaves out the -psn argument.
  const int count = finderLaunch ? 1 : (argc > 0 ? argc : 0);
  auto vector = static_cast<char**>(memory.allocate(sizeof(char*) * (static_cast<std::size_t>(count) + 1)));
  if (vector == nullptr) return false;
  // The strings stay argv's own; just the array of pointers is allocated.
  for (int i = 0; i < count; ++i) vector[i] = argv[i];
  vector[count] = nullptr;
  launchCount = count;
  launchVector = vector;
  return true;
}

int vorami_takeDocument(const char* path, bool finderLaunch, bool entryCalled, int& launchCount, char**& launchVector,
                        const vorami_ShellMemory& memory) {
  if (!finderLaunch || entryCalled || path == nullptr) return 0;
  const std::size_t size = std::strlen(path) + 1;
  // Copied before the vector is touched, so a failure here leaves the caller's arguments as they
  // were.
  auto copy = static_cast<char*>(memory.allocate(size));
  if (copy == nullptr) return 0;
  std::memcpy(copy, path, size);
  // Room for the new entry and the terminating null behind it.
  auto grown =
      static_cast<char**>(memory.resize(launchVector, sizeof(char*) * (static_cast<std::size_t>(launchCount) + 2)));
  // A failed realloc leaves the old block valid, so the copy alone is released and launchVector
  // still stands.
  if (grown == nullptr) {
    memory.release(copy);
    return 0;
  }
  // With one argument before, the path goes to slot 1 and the null to slot 2.
  grown[launchCount] = copy;
  grown[launchCount + 1] = nullptr;
  // The block may have moved, so the old pointer must not be used again.
  launchVector = grown;
  ++launchCount;
  return 1;
}

std::string vorami_applicationName(const char* bundleName, const char* processName) {
  // A null and an empty bundle name both fall back to the process name.
  if (bundleName != nullptr && bundleName[0] != '\0') return bundleName;
  return processName != nullptr ? processName : "";
}

namespace {

// An empty title with a null action stands for a separator.
vorami_MenuItem separator() { return {"", nullptr, "", 0}; }

}  // namespace

std::vector<vorami_MenuItem> vorami_applicationMenuItems(const std::string& applicationName) {
  return {
      {"About " + applicationName, "orderFrontStandardAboutPanel:", "", 0},
      separator(),
      {"Hide " + applicationName, "hide:", "h", vorami_kCommandKeyMask},
      {"Hide Others", "hideOtherApplications:", "h", vorami_kOptionKeyMask | vorami_kCommandKeyMask},
      {"Show All", "unhideAllApplications:", "", 0},
      separator(),
      {"Quit " + applicationName, "terminate:", "q", vorami_kCommandKeyMask},
  };
}

std::vector<vorami_MenuItem> vorami_windowMenuItems() {
  return {{"Minimize", "performMiniaturize:", "m", vorami_kCommandKeyMask}};
}
