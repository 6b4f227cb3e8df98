// Keeps one virtual X server of the tests' display pool up between tests.
//   display_keeper SLOT_LOCK RECORD
// Starts Xvfb, writes "NUMBER PID" of it on standard output, and ends it once
// no test has held the slot's lock for a while, removing the slot's RECORD
// first. The test that starts it holds the lock and writes the record; any
// later test takes the server by taking the lock (tests/support/own_display).
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "pipe_line.h"

namespace {

// Long enough to carry the server over the gaps of a suite: between its
// tests, and between the run of its cases that must run alone and the rest.
constexpr int kIdleSecondsBeforeEnding = 15;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: display_keeper SLOT_LOCK RECORD\n");
    return 2;
  }
  const char* lockPath = argv[1];
  const char* recordPath = argv[2];
  const int quiet = open("/dev/null", O_RDWR);
  int ready[2];
  if (quiet < 0 || pipe(ready) != 0) return 1;

  const pid_t keeper = getpid();
  const pid_t server = fork();
  if (server == 0) {
    // The server goes with its keeper, however the keeper ends.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != keeper) _exit(126);
    dup2(ready[1], 3);
    dup2(quiet, STDOUT_FILENO);
    close_range(4, ~0u, 0);
    // No screen saver: a server may live through a whole suite.
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset", "-s", "0",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  const std::string number = server > 0 ? readLineFromPipe(ready[0]) : "";
  close(ready[0]);
  if (number.empty()) return 1;
  std::printf("%s %d\n", number.c_str(), int(server));
  std::fflush(stdout);
  dup2(quiet, STDOUT_FILENO);

  const int lock = open(lockPath, O_RDWR | O_CLOEXEC);
  if (lock < 0) return 1;
  int idleSeconds = 0;
  while (idleSeconds < kIdleSecondsBeforeEnding) {
    sleep(1);
    if (waitpid(server, nullptr, WNOHANG) == server) {
      unlink(recordPath);
      return 1;
    }
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
      idleSeconds = 0;
      continue;
    }
    if (++idleSeconds < kIdleSecondsBeforeEnding) flock(lock, LOCK_UN);
  }
  // The lock is still held here, so no test takes the server as it goes.
  unlink(recordPath);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  return 0;
}
