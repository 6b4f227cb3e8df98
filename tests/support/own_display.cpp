// Virtual X servers of a test's own, so no test sees another one's windows.
#include "own_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// What the server writes on its -displayfd pipe: the number and a newline,
// which may come in separate writes. Read to the newline or to the end.
std::string readDisplayNumber(int pipe) {
  std::string text;
  char buffer[16];
  while (text.find('\n') == std::string::npos) {
    const ssize_t got = read(pipe, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, size_t(got));
  }
  const size_t end = text.find('\n');
  if (end == std::string::npos || end == 0) return "";
  return ":" + text.substr(0, end);
}

}  // namespace

OwnDisplay::OwnDisplay(const std::string& screenSize) {
  int ready[2];
  if (pipe(ready) != 0) return;
  // A server started from the main thread ends with the process, however
  // it ends; one started elsewhere would end with its thread.
  const bool onMainThread = syscall(SYS_gettid) == getpid();
  const pid_t parent = getpid();
  server_ = fork();
  if (server_ == 0) {
    if (onMainThread && (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)) _exit(126);
    // The server keeps none of the test's files open: a pipe a test reads
    // to its end must end when the test's own writers close.
    dup2(ready[1], 3);
    const int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, STDIN_FILENO);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    close_range(4, ~0u, 0);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screenSize.c_str(), "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  if (server_ > 0) name_ = readDisplayNumber(ready[0]);
  close(ready[0]);
}

void OwnDisplay::kill() {
  if (server_ <= 0) return;
  ::kill(server_, SIGKILL);
  waitpid(server_, nullptr, 0);
  server_ = -1;
}

OwnDisplay::~OwnDisplay() { kill(); }

void useOwnDisplay() {
  static OwnDisplay display;
  static const bool pointed = !display.name().empty() && setenv("DISPLAY", display.name().c_str(), 1) == 0;
  if (!pointed) ADD_FAILURE() << "no X server of the test's own: is Xvfb installed?";
}
