// Start-up shell for Linux and other POSIX desktops: enters the demo folder, forwards quit signals.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "capture/capture_session.h"
#include "capture/capture_settings.h"
#include "host/frame_loop.h"
#include "host/live/live_run.h"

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
// What a quit signal does: a quit request, or in a capture the end of it
// after the frame in progress.
void (*on_quit_signal)() = vorami_postQuitRequest;

// Waits for the quit signals and posts one quit request for each, so the
// frame loop ends the run through the normal shut-down.
void* forwardQuitSignals(void*) {
  pthread_setname_np(pthread_self(), "vorami-signals");
  sigset_t signals = quitSignals();
  for (;;) {
    int received = 0;
    if (sigwait(&signals, &received) != 0) continue;
    if (forwarder_stopping.load()) return nullptr;
    on_quit_signal();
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
  // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread): blocked, the forwarder takes it in sigwait
  pthread_kill(forwarder, SIGTERM);
  pthread_join(forwarder, nullptr);
}

bool enterDirectory(const char* directory) {
  if (chdir(directory) == 0) return true;
  std::fprintf(stderr, "vorami: cannot enter directory %s: %s\n", directory,
               std::generic_category().message(errno).c_str());
  std::fflush(stderr);
  return false;
}

int capture(int argc, char* argv[]) {
  CaptureSettings settings;
  std::string mistake;
  if (!vorami_readCaptureCommand(argc, argv, settings, mistake)) {
    std::fprintf(stderr, "vorami: %s\n", mistake.c_str());
    std::fflush(stderr);
    return 2;
  }
  std::string shownOut = settings.out;
  // OUT is named from where vorami was started, before the demo's folder.
  std::error_code ignored;
  settings.out = std::filesystem::absolute(settings.out, ignored).string();
  if (!settings.directory.empty() && !enterDirectory(settings.directory.c_str())) return -1;
  on_quit_signal = vorami_interruptCapture;
  startSignalForwarder();
  std::atexit(stopSignalForwarder);
  return vorami_captureMain(settings, shownOut.c_str());
}

bool isOption(const char* argument) { return argument[0] == '-' && argument[1] != '\0'; }

int commandMistake(const char* what, const char* argument) {
  std::fprintf(stderr, "vorami: %s %s\n", what, argument);
  std::fflush(stderr);
  return 2;
}

// vorami --live [DIR]
int live(int argc, char* argv[]) {
  if (argc > 2 && isOption(argv[2])) return commandMistake("unknown option", argv[2]);
  if (argc > 3) return commandMistake("unexpected argument", argv[3]);
  if (argc == 3 && !enterDirectory(argv[2])) return -1;
  startSignalForwarder();
  std::atexit(stopSignalForwarder);
  return vorami_liveMain(argc == 3 ? argv[2] : ".");
}

}  // namespace

int main(int argc, char* argv[]) {
  if (vorami_isCaptureCommand(argc, argv))
    std::exit(capture(argc, argv));  // NOLINT(concurrency-mt-unsafe): only the main thread ends the run
  if (argc > 1 && std::strcmp(argv[1], "--live") == 0)
    std::exit(live(argc, argv));  // NOLINT(concurrency-mt-unsafe): only the main thread ends the run
  if (argc > 1 && isOption(argv[1])) return commandMistake("unknown option", argv[1]);
  if (argc > 1 && !enterDirectory(argv[1])) return -1;
  startSignalForwarder();
  // Registered before the engine's own exit handler, so it runs after it.
  std::atexit(stopSignalForwarder);
  std::exit(SDL_main(argc, argv));  // NOLINT(concurrency-mt-unsafe): only the main thread ends the run
}
