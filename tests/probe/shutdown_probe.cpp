// Preloaded into the real binary by the shut-down tests. Its exit handler is
// registered before main runs, so it runs after every handler the program
// registers: it writes the names of the threads still alive at that point,
// one per line, to the file named by VORAMI_SHUTDOWN_REPORT.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string threadName(const std::string& task) {
  std::string name;
  if (FILE* file = std::fopen(("/proc/self/task/" + task + "/comm").c_str(), "r")) {
    char line[64] = {};
    if (std::fgets(line, sizeof line, file)) name = line;
    std::fclose(file);
  }
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

// The threads other than the one running this handler.
std::vector<std::string> otherThreads() {
  std::vector<std::string> names;
  const std::string self = std::to_string(getpid());
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) {
      std::string task = entry->d_name;
      if (task == "." || task == ".." || task == self) continue;
      names.push_back(threadName(task));
    }
    closedir(tasks);
  }
  return names;
}

void reportThreads() {
  const char* path = std::getenv("VORAMI_SHUTDOWN_REPORT");
  if (!path) return;
  FILE* report = std::fopen(path, "w");
  if (!report) return;
  // A thread that was joined a moment ago may still be listed while the
  // system finishes removing it; one that is still running stays.
  std::vector<std::string> names = otherThreads();
  for (int wait = 0; wait < 50 && !names.empty(); ++wait) {
    usleep(10000);
    names = otherThreads();
  }
  for (const std::string& name : names) std::fprintf(report, "%s\n", name.c_str());
  std::fputs("end of report\n", report);
  std::fclose(report);
}

__attribute__((constructor)) void registerReport() { std::atexit(reportThreads); }

}  // namespace
