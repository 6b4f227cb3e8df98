// `vorami --web OUT`: a demo folder written out as a web page with the web engine.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

struct WebExport {
  std::string out;        // the folder to write, as the user named it
  std::string directory;  // the demo's folder; empty for the working one
};

// The folders where the web engine (index.html, vorami.js, vorami.wasm) is
// looked for, in order, for the running binary at `binary`: where
// `cmake --install` puts it beside an installed binary, then the web build
// tree beside the build tree that holds the binary.
std::vector<std::filesystem::path> vorami_webEngineFolders(const std::filesystem::path& binary);

// Writes OUT: index.html, vorami.js and vorami.wasm from the first of
// `engineFolders` that holds all three, demo/ (a copy of the demo folder) and
// demo-files.json (the list of its files), then one line with the size and
// one with how to serve it, on standard error. A file the copy leaves out is
// one line. OUT is written beside itself first and put in place whole, so a
// failure leaves what was there; OUT may be missing, an empty folder or an
// earlier export, which is replaced. Returns the exit status: 0, 255 when the
// folder has no demo.lua, 1 when the web engine is missing or a file cannot
// be copied, 2 when OUT cannot be written; each failure is one line.
int vorami_exportWeb(const WebExport& request, const std::vector<std::filesystem::path>& engineFolders);
