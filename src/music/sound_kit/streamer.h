#pragma once
// The stream decoder thread: visits every open stream and decodes ahead
// into its ring. The main thread may wait on its lock (to list or unlist a
// stream); the mixer never touches it.
struct FSOUND_STREAM;

bool vorami_kitStartStreamer();
// Stops and joins the thread.
void vorami_kitStopStreamer();
void vorami_kitAddToStreamer(FSOUND_STREAM* stream);
// Returns once the thread is no longer decoding for the stream.
void vorami_kitRemoveFromStreamer(FSOUND_STREAM* stream);
// Forgets every stream; the thread is stopped.
void vorami_kitClearStreamer();
// Asks for a visit now, after a move; never waits.
void vorami_kitWakeStreamer();
