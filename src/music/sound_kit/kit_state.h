#pragma once
// State the kit's parts share on the main thread.

// Records the code that FSOUND_GetError reports next.
void vorami_kitSetError(int code);
// True between a successful FSOUND_Init (or vorami_kitOpenWithoutOutput)
// and FSOUND_Close.
bool vorami_kitIsOpen();
