// A stand-in for the web engine that keeps the page's contract without wasm, and vorami copies that find it.
#pragma once
#include <string>

// Writes index.html (the page from the source tree), vorami.js (the stand-in)
// and vorami.wasm into `folder`. The stand-in reads demo.lua as lines of
// commands rather than Lua:
//   out TEXT, err TEXT   a line to Module.print or Module.printErr
//   size W H             the canvas's size, as the script's size() sets it
//   files                "file PATH BYTES FNV1A" for each file it was given, sorted
//   cwd, args            "cwd /demo", "args [...]" (the arguments as JSON)
//   wait                 the rest after a tick of the page's clock
//   layout               the canvas's place on the page (left top width height)
//                        and the page's size, into data-fake-layout
//   report R G B         the canvas painted in that colour and the report handed
//                        over: the frames the arguments ask for, the picture,
//                        and round(frames * 44100 / fps) stereo frames of sound
//                        whose sample i is (i * 7) % 65536
//   end STATUS           the end of the run as the engine's exit makes it:
//                        Module.onExit(STATUS), then Module.voramiEnded(STATUS)
//                        unless a report was handed over and STATUS is 0
// callMain marks the body with data-fake-started (its arguments). `tag`
// goes into vorami.js, to tell one copy from another.
void writeFakeWebEngine(const std::string& folder, const std::string& tag = "fake");

// 32-bit FNV-1a of a file's bytes, as the stand-in's `files` shows it.
unsigned fnv1a(const std::string& bytes);

// The vorami binary copied to `path`, so that it looks for the web engine
// where that copy would.
void copyVorami(const std::string& path);
