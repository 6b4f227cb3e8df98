// Start-up shell for Linux and other POSIX desktops: enters the demo folder, forwards quit signals.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/frame_loop.h"

namespace {

sigset_t quitSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

pthread_t forwarder;
bool forwarder_started = false;
std::atomic<bool> forwarder_stopping{false};

// Waits for the quit signals and posts one quit request for each, so the
// frame loop ends the run through the normal shut-down.
void* forwardQuitSignals(void*) {
  pthread_setname_np(pthread_self(), "vorami-signals");
  sigset_t signals = quitSignals();
  for (;;) {
    int received = 0;
    if (sigwait(&signals, &received) != 0) continue;
    if (forwarder_stopping.load()) return nullptr;
    vorami_postQuitRequest();
  }
}

// The signals are blocked before any other thread starts, so every thread
// (the sound kit's too) inherits the mask and only the forwarder takes them.
void startSignalForwarder() {
  sigset_t signals = quitSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  forwarder_started = pthread_create(&forwarder, nullptr, forwardQuitSignals, nullptr) == 0;
}

// Runs at exit after the engine's shut-down: the forwarder takes one last
// signal, sees that it is to stop, and is joined, so no thread of ours
// outlives the run. A quit signal arriving now stays blocked and pending.
void stopSignalForwarder() {
  if (!forwarder_started) return;
  forwarder_stopping = true;
  pthread_kill(forwarder, SIGTERM);
  pthread_join(forwarder, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc > 1 && chdir(argv[1]) != 0) {
    std::fprintf(stderr, "vorami: cannot enter directory %s: %s\n", argv[1], std::strerror(errno));
    std::fflush(stderr);
    return -1;
  }
  startSignalForwarder();
  // Registered before the engine's own exit handler, so it runs after it.
  std::atexit(stopSignalForwarder);
  std::exit(SDL_main(argc, argv));
}
