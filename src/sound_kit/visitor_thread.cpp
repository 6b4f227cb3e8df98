// The streamer's visits on a thread of their own, woken through a semaphore.
#include "sound_kit/visitor.h"

#include <pthread.h>
#include <semaphore.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace {

std::thread visitor_thread;
Visit (*visit_sounds)() = nullptr;

// The wake-up: a semaphore, which a waker posts without a lock (the mixer
// does so once a ring has played down to half), and which keeps a wake-up
// that comes while the thread decodes until it next waits. With every ring
// full the thread sleeps until then, however fast or slow the output pulls.
// Never destroyed: an output callback may still run while the process exits.
struct WakeSignal {
  sem_t posted;
  WakeSignal() { sem_init(&posted, 0, 0); }
} wake_signal;

// Sleeps until woken; wake-ups that came meanwhile count as this one.
void sleepUntilWoken() {
  while (sem_wait(&wake_signal.posted) != 0 && errno == EINTR) {}
  while (sem_trywait(&wake_signal.posted) == 0) {}
}

void visitUntilStopped() {
  // Named so that a look at the process shows whose thread it is.
  pthread_setname_np(pthread_self(), "vorami-streamer");
  for (;;) {
    switch (visit_sounds()) {
      case Visit::Stopped: return;
      case Visit::MoreToDo:
        // Lets the main thread take the streamer's lock between visits.
        std::this_thread::yield();
        break;
      case Visit::AllFull: sleepUntilWoken(); break;
    }
  }
}

}  // namespace

bool vorami_kitStartVisitor(Visit (*visit)()) {
  visit_sounds = visit;
  try {
    visitor_thread = std::thread(visitUntilStopped);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void vorami_kitStopVisitor() {
  vorami_kitWakeVisitor();
  if (visitor_thread.joinable()) visitor_thread.join();
}

void vorami_kitWakeVisitor() { sem_post(&wake_signal.posted); }
