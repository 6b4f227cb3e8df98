// Preloaded into the real binary by the shut-down tests. Its exit handler is
// registered before main runs, so it runs after every handler the program
// registers: it writes the names of the threads still alive at that point,
// one per line, to the file named by VORAMI_SHUTDOWN_REPORT.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

void reportThreads() {
  const char* path = std::getenv("VORAMI_SHUTDOWN_REPORT");
  if (!path) return;
  FILE* report = std::fopen(path, "w");
  if (!report) return;
  const std::string self = std::to_string(getpid());
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) {
      std::string task = entry->d_name;
      // The main thread is the one running this handler.
      if (task == "." || task == ".." || task == self) continue;
      std::fprintf(report, "%s\n", threadName(task).c_str());
    }
    closedir(tasks);
  }
  std::fputs("end of report\n", report);
  std::fclose(report);
}

__attribute__((constructor)) void registerReport() { std::atexit(reportThreads); }

}  // namespace
