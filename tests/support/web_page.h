// An exported demo opened in headless Chromium: its server, the dumped page, the report's JSON.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Serves a folder on a free loopback port with `python3 -m http.server`, as
// the export's summary tells a user to, for the life of the object.
class PageServer {
 public:
  explicit PageServer(const std::string& folder);
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;
  // 0 when the server did not start.
  int port() const { return port_; }
  std::string url(const std::string& pathAndQuery) const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// True when the `chromium` command is installed.
bool haveChromium();

struct DumpedPage {
  std::string dom;  // the page as it stood when the virtual time was spent
  std::string log;  // Chromium's standard error, with the console's lines
  int exitStatus = -1;
  bool timedOut = false;
};

// Opens `url` in headless Chromium (WebGL on SwiftShader, a fresh profile, an
// 800 x 600 window) on virtual time and dumps the page; `flags` are added to
// the command line.
DumpedPage dumpPage(const std::string& url, const std::vector<std::string>& flags = {}, int timeoutSeconds = 300);

// The text of the element with the id `id` in a dumped page, its entities
// decoded; `found` says whether the element is there.
std::string elementText(const std::string& dom, const std::string& id, bool* found = nullptr);

// A JSON value, read whole; a text that is no JSON reads as a null.
struct Json {
  enum Kind { Null, Boolean, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> members;

  const Json& operator[](const std::string& name) const;
  bool has(const std::string& name) const { return members.count(name) != 0; }
};
Json parseJson(const std::string& text);

// The bytes of a base64 text; empty when it is no base64.
std::vector<uint8_t> decodeBase64(const std::string& text);

// An RGBA picture decoded from PNG bytes, row 0 at the top.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};
bool decodePng(const std::vector<uint8_t>& bytes, Picture& picture);
bool readPng(const std::string& path, Picture& picture);
