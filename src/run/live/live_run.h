// A live run: demo.lua reloaded on every save with the music kept in place, errors waited out, the transport on keys.
#pragma once

// Runs the demo in the working directory until Escape, quit() or a quit
// request; `shownFolder` names that directory as the user gave it. Returns
// the exit status.
int vorami_liveMain(const char* shownFolder);
