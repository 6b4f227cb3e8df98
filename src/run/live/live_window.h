// A live run's window: the last good picture kept with a red frame and the error's text, the drawing state set back.
#pragma once
#include <string>

// Keeps the picture just drawn, before it is shown, as the last good one;
// nothing without a window.
void vorami_liveKeepPicture();
// Draws the kept picture with a red frame around it, and the error's text
// inside the frame, into the back buffer.
void vorami_liveShowKeptPicture();
// The text shown while the script is broken: the error's line.
void vorami_liveSetErrorText(const std::string& text);
// Sets every topic's drawing state back to its start-up values, so the next
// script starts from what a fresh run would see: the images are deleted,
// what is held back dropped. A window stays, its title forgotten; without one
// the window's settings start afresh as well.
void vorami_liveResetDrawingState();
