// The streamer: the thread that decodes ahead into every open stream's ring and renders modules ahead.
#pragma once
// The main thread may wait on its lock (to list or unlist a sound, or to
// hold the thread); the mixer never touches it. It also keeps the one
// record of who renders modules (concurrency.h).
#include "sound_kit/concurrency.h"

struct ModuleVoice;
struct StreamVoice;

bool vorami_kitStartStreamer();
// Stops and joins the thread.
void vorami_kitStopStreamer();
void vorami_kitAddToStreamer(StreamVoice* voice);
// Returns once the thread is no longer decoding for the stream.
void vorami_kitRemoveFromStreamer(StreamVoice* voice);
void vorami_kitAddModuleToStreamer(ModuleVoice* voice);
void vorami_kitRemoveModuleFromStreamer(ModuleVoice* voice);
// Forgets every sound; the thread is stopped.
void vorami_kitClearStreamer();
// Who renders modules from now on (the pull at the start). Main thread, with
// no pull running that could render a module: no output, or the output
// held. When it returns the thread renders modules ahead or leaves them, as
// told.
void vorami_kitSetModuleRenderer(ModuleRenderer renderer);
// Who renders modules; lock-free, for the mixer once per piece it mixes.
ModuleRenderer vorami_kitModuleRenderer();
// Keeps the thread off every sound from the hold until the release, for a
// move the main thread makes itself.
void vorami_kitHoldStreamer();
void vorami_kitReleaseStreamer();
// Asks for a visit now, after a move or when a ring runs low; takes no lock
// and never waits, so the mixer may call it too.
void vorami_kitWakeStreamer();
// Decodes every stream ahead at once, so that a pull never finds a ring
// empty because the thread had not yet run. For tests and tools that pull
// blocks themselves; call it only while no output callback runs (no output,
// or the output held).
void vorami_kitFillStreams();
