// An exported demo opened in headless Chromium: its server, the dumped page, the report's JSON.
#include "web_page.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "run_vorami.h"

// Opens an exported demo in a browser and turns what comes back into values a test can compare. A
// PageServer forks a Python web server and learns its port from the child's first output line;
// url() builds the address that dumpPage() hands to Chromium. From the dumped page, elementText()
// cuts out one element's decoded text, which parseJson() or decodeBase64() can turn into a value
// tree or bytes, and decodePng() makes pixels of PNG bytes. Bad input comes back as false, a null
// value or an empty result. The destructor stops the server, so the object has to outlive the page
// load.
PageServer::PageServer(const std::string& folder) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // The child's standard output becomes the pipe's write end, where the parent looks for the
    // port. Python runs with -u because output to a pipe is otherwise buffered and the line would
    // not arrive in time.
    dup2(pipeEnds[1], STDOUT_FILENO);
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDERR_FILENO);
    close(pipeEnds[0]);
    // Port 0: the system picks a free one, which the first line names.
    execlp("python3", "python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder.c_str(),
           static_cast<char*>(nullptr));
    // Reached only if execlp fails. _exit skips the exit handlers and the stdio buffers copied
    // from the test process; the closed pipe then ends the parent's read and port_ stays 0.
    _exit(127);
  }
  // The parent must drop its own write end before reading, or a child that dies early would never
  // show up as end of file.
  close(pipeEnds[1]);
  std::string line;
  pollfd wait{pipeEnds[0], POLLIN, 0};
  // "Serving HTTP on 127.0.0.1 port 41235 (http://127.0.0.1:41235/) ...",
  // written once the socket listens.
  while (pid_ > 0 && line.find('\n') == std::string::npos && poll(&wait, 1, 60000) > 0) {
    char chunk[256];
    ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
    // End of file or a read error ends the wait. The 60 seconds in the loop's condition apply to
    // each poll, not to the whole start.
    if (got <= 0) break;
    line.append(chunk, size_t(got));
  }
  close(pipeEnds[0]);
  size_t at = line.find(" port ");
  // The 6 skips " port "; atoi then stops at the blank after the digits, giving 41235 for the line
  // quoted above.
  if (at != std::string::npos) port_ = std::atoi(line.c_str() + at + 6);
}

PageServer::~PageServer() {
  // pid_ is -1 when pipe or fork failed, and kill(-1) would signal every process this user may
  // signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Collects the child so that it does not stay behind as a zombie.
  waitpid(pid_, nullptr, 0);
}

std::string PageServer::url(const std::string& pathAndQuery) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + pathAndQuery;
}

// Empty PATH entries are skipped, though a shell takes them for the current folder. An unset PATH
// counts as not installed.
bool haveChromium() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && access((folder + "/chromium").c_str(), X_OK) == 0) return true;
  return false;
}

DumpedPage dumpPage(const std::string& url, const std::vector<std::string>& flags, int timeoutSeconds) {
  // Lives until the function returns, so the profile folder is removed only after the run has
  // ended.
  TempFolder profile;
  std::vector<std::string> args = {"--headless=new",
                                   "--no-sandbox",
                                   "--use-angle=swiftshader",
                                   "--enable-unsafe-swiftshader",
                                   "--virtual-time-budget=120000",
                                   "--user-data-dir=" + profile.file("profile"),
                                   "--window-size=800,600",
                                   "--enable-logging=stderr",
                                   "--v=0",
                                   "--no-first-run",
                                   "--disable-gpu-shader-disk-cache"};
  args.insert(args.end(), flags.begin(), flags.end());
  args.push_back("--dump-dom");
  args.push_back(url);
  std::string program = "chromium";
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && access((folder + "/chromium").c_str(), X_OK) == 0) {
      program = folder + "/chromium";
      break;
    }
  // Its own home, so that nothing it keeps outlives the run.
  DemoRun run = runProgram(program, profile.path(), args, {{"HOME", profile.path()}}, timeoutSeconds);
  return {run.out, run.err, run.exitStatus, run.timedOut};
}

namespace {

// Example: 0xA0 takes the two-byte branch and becomes C2 A0, from 0xC0 | 2 and 0x80 | 0x20.
void appendUtf8(std::string& text, uint32_t code) {
  if (code < 0x80) {
    text += char(code);
  } else if (code < 0x800) {
    text += char(0xC0 | code >> 6);
    text += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += char(0xE0 | code >> 12);
    text += char(0x80 | (code >> 6 & 0x3F));
    text += char(0x80 | (code & 0x3F));
  } else {
    text += char(0xF0 | code >> 18);
    text += char(0x80 | (code >> 12 & 0x3F));
    text += char(0x80 | (code >> 6 & 0x3F));
    text += char(0x80 | (code & 0x3F));
  }
}

// Makes a single pass, so decoded text is not decoded again: "&amp;lt;" gives "&lt;", not "<".
std::string decodeEntities(const std::string& html) {
  static const std::pair<const char*, uint32_t> kNamed[] = {{"amp", '&'},  {"lt", '<'},    {"gt", '>'},
                                                            {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
  std::string text;
  for (size_t i = 0; i < html.size(); ++i) {
    size_t end = html[i] == '&' ? html.find(';', i) : std::string::npos;
    // An ampersand with no semicolon within the next ten characters is plain text and is copied as
    // it stands.
    if (end == std::string::npos || end - i > 10) {
      text += html[i];
      continue;
    }
    const std::string name = html.substr(i + 1, end - i - 1);
    long code = -1;
    // "&#x41;" skips two characters and reads base 16, "&#65;" skips one and reads base 10; both
    // give 65.
    if (name.size() > 1 && name[0] == '#')
      code = name[1] == 'x' ? std::strtol(name.c_str() + 2, nullptr, 16) : std::strtol(name.c_str() + 1, nullptr, 10);
    for (const auto& [entity, value] : kNamed)
      if (name == entity) code = long(value);
    if (code < 0) {
      text += html[i];
      continue;
    }
    appendUtf8(text, uint32_t(code));
    // Stops on the semicolon; the loop's ++i steps past it.
    i = end;
  }
  return text;
}

// A recursive reader with one cursor, at_, that only moves forward. A failed step is not rolled
// back, so one false has to end the whole read. It holds a reference to the text, which must
// outlive it.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : text_(text) {}

  bool read(Json& value) {
    if (!value_(value)) return false;
    space();
    return at_ == text_.size();
  }

 private:
  void space() {
    while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_])) ++at_;
  }
  bool take(char c) {
    space();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool word(const char* expected) {
    size_t length = std::strlen(expected);
    if (text_.compare(at_, length, expected) != 0) return false;
    at_ += length;
    return true;
  }
  bool hex4(uint32_t& code) {
    if (at_ + 4 > text_.size()) return false;
    char digits[5] = {};
    text_.copy(digits, 4, at_);
    char* end = nullptr;
    code = uint32_t(std::strtoul(digits, &end, 16));
    at_ += 4;
    // strtoul stops at the first character that is no hex digit, so "12G4" fails here.
    return end == digits + 4;
  }
  bool string_(std::string& out) {
    if (!take('"')) return false;
    while (at_ < text_.size() && text_[at_] != '"') {
      char c = text_[at_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      char escape = text_[at_++];
      switch (escape) {
        case '"':
        case '\\':
        case '/': out += escape; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t code = 0;
          if (!hex4(code)) return false;
          if (code >= 0xD800 && code < 0xDC00 && word("\\u")) {
            uint32_t low = 0;
            if (!hex4(low)) return false;
            // Joins a surrogate pair: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          appendUtf8(out, code);
          break;
        }
        default: return false;
      }
    }
    return take('"');
  }
  // Expects a freshly built value: "null" returns without touching it, and "false" sets only the
  // kind.
  bool value_(Json& value) {
    space();
    if (at_ >= text_.size()) return false;
    char c = text_[at_];
    if (c == '"') {
      value.kind = Json::String;
      return string_(value.text);
    }
    if (c == '[') {
      ++at_;
      value.kind = Json::Array;
      // The empty array is settled first because the loop demands a value each time round; that is
      // also why "[1,]" fails.
      if (take(']')) return true;
      do {
        value.items.emplace_back();
        if (!value_(value.items.back())) return false;
      } while (take(','));
      return take(']');
    }
    if (c == '{') {
      ++at_;
      value.kind = Json::Object;
      if (take('}')) return true;
      do {
        std::string name;
        if (!string_(name) || !take(':') || !value_(value.members[name])) return false;
      } while (take(','));
      return take('}');
    }
    if (word("true")) return value.kind = Json::Boolean, value.boolean = true;
    if (word("false")) return value.kind = Json::Boolean, true;
    if (word("null")) return true;
    char* end = nullptr;
    value.number = std::strtod(text_.c_str() + at_, &end);
    // Nothing consumed means no value starts here, which is how a stray bracket or an unknown word
    // is refused.
    if (end == text_.c_str() + at_) return false;
    at_ = size_t(end - text_.c_str());
    value.kind = Json::Number;
    return true;
  }

  const std::string& text_;
  size_t at_ = 0;
};

}  // namespace

// Goes back from the id to the '<' for the tag name, then forward to the first closing tag of that
// name, so the element must not contain another with the same tag.
std::string elementText(const std::string& dom, const std::string& id, bool* found) {
  if (found) *found = false;
  size_t attribute = dom.find("id=\"" + id + "\"");
  if (attribute == std::string::npos) return "";
  size_t open = dom.rfind('<', attribute);
  size_t nameEnd = dom.find_first_of(" >", open);
  const std::string tag = dom.substr(open + 1, nameEnd - open - 1);
  size_t start = dom.find('>', attribute);
  size_t end = dom.find("</" + tag + ">", start);
  if (start == std::string::npos || end == std::string::npos) return "";
  // Set only here, which lets a caller tell an empty element from an absent one.
  if (found) *found = true;
  return decodeEntities(dom.substr(start + 1, end - start - 1));
}

const Json& Json::operator[](const std::string& name) const {
  // One shared null for missing names keeps chained lookups valid and leaves the map unchanged.
  static const Json kMissing;
  auto member = members.find(name);
  return member == members.end() ? kMissing : member->second;
}

Json parseJson(const std::string& text) {
  Json value;
  // Returns a new null, dropping whatever was filled in before the error.
  if (!JsonReader(text).read(value)) return Json();
  return value;
}

std::vector<uint8_t> decodeBase64(const std::string& text) {
  static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> bytes;
  if (text.size() % 4 != 0) return bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t group = 0;
    int padding = 0;
    for (size_t k = 0; k < 4; ++k) {
      char c = text[i + k];
      size_t digit = kDigits.find(c);
      // Padding counts only in the last two places of the last group. After it a digit is refused,
      // so "TQ=E" gives no bytes.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++padding;
        digit = 0;
      } else if (digit == std::string::npos || padding) {
        return {};
      }
      group = group << 6 | uint32_t(digit);
    }
    // "TWE=" makes the group 0x4D6100 with one padding character, so 4D and 61 are kept and the
    // last byte is left out.
    bytes.push_back(uint8_t(group >> 16));
    if (padding < 2) bytes.push_back(uint8_t(group >> 8));
    if (padding < 1) bytes.push_back(uint8_t(group));
  }
  return bytes;
}

bool decodePng(const std::vector<uint8_t>& bytes, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  // Has to be set between the two read calls: it asks libpng to convert to 8-bit RGBA, and
  // PNG_IMAGE_SIZE below is computed from it.
  image.format = PNG_FORMAT_RGBA;
  picture.rgba.assign(PNG_IMAGE_SIZE(image), 0);
  picture.width = int(image.width);
  picture.height = int(image.height);
  // The size and buffer are already set when this fails, so picture is only meaningful after true.
  // A row stride of 0 means tightly packed rows.
  return png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) != 0;
}

bool readPng(const std::string& path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A missing file reads as no bytes and ends here.
  return !bytes.empty() && decodePng(bytes, picture);
}
