// The streamer's visits without a thread: each wake-up visits every sound once, in the waker's own call.
#include "sound_kit/visitor.h"

namespace {

Visit (*visit_sounds)() = nullptr;
// A wake-up that comes from inside a visit (a visit never wakes itself, but
// a mixer's pull could run inside one some day) waits for the next.
bool visiting = false;

}  // namespace

bool vorami_kitStartVisitor(Visit (*visit)()) {
  visit_sounds = visit;
  return true;
}

void vorami_kitStopVisitor() { visit_sounds = nullptr; }

// One visit gives each sound a few chunks: a ring the mixer has played down
// to half wakes it again after each block, so the rings stay more than half
// full, and no call spends long decoding.
void vorami_kitWakeVisitor() {
  if (!visit_sounds || visiting) return;
  visiting = true;
  visit_sounds();
  visiting = false;
}
