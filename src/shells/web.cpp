// Start-up shell for the browser: the demo in /demo, a plain run or the report run the page asks for.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "run/web/browser_run.h"

namespace {

// Where the page puts the demo's files.
constexpr const char* kDemoFolder = "/demo";

// A whole number from `lowest` to `highest`, or false.
bool readWhole(const char* text, long lowest, long highest, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value >= lowest && value <= highest;
}

int commandMistake(const std::string& line) {
  std::fprintf(stderr, "vorami: %s\n", line.c_str());
  std::fflush(stderr);
  return 2;
}

}  // namespace

// No arguments: the plain run. `--report --fps N --frames K`: the report run
// of K frames at N frames a second.
int main(int argc, char* argv[]) {
  bool report = false;
  long framesPerSecond = 60, frames = 0;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--report") == 0) {
      report = true;
    } else if (std::strcmp(argv[i], "--fps") == 0 && hasValue) {
      if (!readWhole(argv[++i], 1, 240, framesPerSecond)) return commandMistake("--fps takes 1 to 240");
    } else if (std::strcmp(argv[i], "--frames") == 0 && hasValue) {
      if (!readWhole(argv[++i], 1, 240L * 600, frames)) return commandMistake("--frames takes 1 to 144000");
    } else {
      return commandMistake(std::string("unknown argument ") + argv[i]);
    }
  }
  if (report != (frames > 0)) return commandMistake("--report and --frames go together");
  if (chdir(kDemoFolder) != 0) return commandMistake("the page put no demo in /demo");
  if (report)
    vorami_reportInBrowser(int(framesPerSecond), frames);
  else
    vorami_runInBrowser();
  return 0;
}
