// What drives the streamer's visits: a thread of its own, or (built without threads) whoever wakes it.
#pragma once
// The streamer hands over one visit of every sound; the visitor calls it
// until it says the rings are full, and again after each wake-up.
// visitor_thread.cpp runs the visits on the thread `vorami-streamer`, woken
// through a semaphore; visitor_inline.cpp, for a build without threads (the
// browser), runs them in the waker's own call, so a wake-up from the mixer
// fills the rings between two pieces of its pull.

// What one visit found.
enum class Visit {
  MoreToDo,  // a ring still has room: visit again soon
  AllFull,   // every ring is full: wait for a wake-up
  Stopped,   // the streamer has stopped: visit no more
};

// Starts visiting with `visit`; false when that cannot start.
bool vorami_kitStartVisitor(Visit (*visit)());
// Returns once no visit runs or will run; the streamer has stopped first.
void vorami_kitStopVisitor();
// Asks for a visit now; takes no lock, so the mixer may call it too.
void vorami_kitWakeVisitor();
