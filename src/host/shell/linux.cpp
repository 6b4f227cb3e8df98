// Start-up shell for Linux and other POSIX desktops: enters the demo's
// folder, turns SIGINT and SIGTERM into quit events, runs the entry.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/engine.h"

namespace {

sigset_t quitSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

// Waits for the quit signals and posts one quit request for each, so the
// frame loop ends the run through the normal shut-down.
void* forwardQuitSignals(void*) {
  sigset_t signals = quitSignals();
  for (;;) {
    int received = 0;
    if (sigwait(&signals, &received) != 0) continue;
    vorami_postQuitRequest();
  }
  return nullptr;
}

// The signals are blocked before any other thread starts, so every thread
// (the sound kit's too) inherits the mask and only the forwarder takes them.
void startSignalForwarder() {
  sigset_t signals = quitSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, forwardQuitSignals, nullptr) == 0) pthread_detach(thread);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc > 1 && chdir(argv[1]) != 0) {
    std::fprintf(stderr, "vorami: cannot enter directory %s: %s\n", argv[1], std::strerror(errno));
    std::fflush(stderr);
    return -1;
  }
  startSignalForwarder();
  std::exit(SDL_main(argc, argv));
}
