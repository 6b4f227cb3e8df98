// The streamer: the thread that decodes ahead into every open stream's ring.
#pragma once
// The main thread may wait on its lock (to list or unlist a stream); the
// mixer never touches it.
struct StreamVoice;

bool vorami_kitStartStreamer();
// Stops and joins the thread.
void vorami_kitStopStreamer();
void vorami_kitAddToStreamer(StreamVoice* voice);
// Returns once the thread is no longer decoding for the stream.
void vorami_kitRemoveFromStreamer(StreamVoice* voice);
// Forgets every stream; the thread is stopped.
void vorami_kitClearStreamer();
// Asks for a visit now, after a move; never waits for a pass to finish.
void vorami_kitWakeStreamer();
// Decodes every stream ahead at once, so that a pull never finds a ring
// empty because the thread had not yet run. For tests and tools that pull
// blocks themselves; call it only while no output callback runs (no output,
// or the output held).
void vorami_kitFillStreams();
