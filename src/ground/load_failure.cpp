// The line that names a load that failed, after the failure's own lines.
#include "ground/load_failure.h"

#include <cstdio>
#include <string>

namespace {

// The text between double quotes as Lua's %q would write it, but with a
// line break as \n so that the message is one line.
std::string quoted(const char* text) {
  std::string out = "\"";
  for (const char* at = text; *at; ++at) {
    const unsigned char c = static_cast<unsigned char>(*at);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      out += '\\' + std::to_string(c);
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

}  // namespace

void vorami_reportFailedLoad(const char* call, const char* path) {
  std::fprintf(stderr, "vorami: %s(%s) failed\n", call, path ? quoted(path).c_str() : "");
  std::fflush(stderr);
}
