// Reading the capture command line.
#include "run/capture/capture_settings.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "run/capture/output_kinds.h"

namespace {

// The last part of a path; empty when the path ends in a slash, which names
// a folder whatever its ending.
std::string lastName(const std::string& path) {
  // Without a slash the whole path is the name. "shots/x.avi" gives "x.avi", and "shots/" gives an
  // empty name.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "x.avi", "shots.v2"; not ".hidden", "." or "..".
bool hasEnding(const std::string& path) {
  std::string name = lastName(path);
  size_t dot = name.rfind('.');
  // A dot in first place marks a hidden name and a dot in last place has nothing after it, so
  // ".hidden" and "x." both count as having no ending.
  return dot != std::string::npos && dot > 0 && dot + 1 < name.size() && name != "..";
}

bool readFramesPerSecond(const std::string& text, int& value) {
  // Three digits at most keep atoi far from overflow, and the digit test refuses signs, spaces and
  // fractions. "060" reads as 60, while "0060" is refused for its length.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::atoi(text.c_str());
  return value >= 1 && value <= 240;
}

// A length beyond a million seconds (eleven days) would only be a mistake.
bool readSeconds(const std::string& text, double& value) {
  // strtod alone would also accept signs, exponents, hexadecimal, "inf" and "nan"; letting only
  // digits and dots through keeps them out.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // "1.2.3" stops strtod at the second dot, so the text is not used up and is refused. Zero is
  // refused too, because settings.seconds uses 0 for a capture with no set length.
  return *end == '\0' && value > 0 && value <= 1e6;
}

}  // namespace

bool vorami_isCaptureCommand(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--capture") == 0 || std::strncmp(argv[i], "--capture=", 10) == 0) return true;
  return false;
}

// On false, settings may already hold the values read before the mistake. A repeated option
// overwrites the earlier value, whereas a second demo folder is a mistake.
bool vorami_readCaptureCommand(int argc, char* argv[], CaptureSettings& settings, std::string& mistake) {
  bool haveOut = false, haveDirectory = false;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    // Words with a single dash, such as "-x", are taken as the demo folder.
    if (word.size() < 2 || word.compare(0, 2, "--") != 0) {
      if (haveDirectory) {
        mistake = "more than one demo folder: " + settings.directory + " and " + word;
        return false;
      }
      settings.directory = word;
      haveDirectory = true;
      continue;
    }
    std::string name = word, value;
    bool valueGiven = false;
    size_t equals = word.find('=');
    if (equals != std::string::npos) {
      // Only the first equals sign splits the word, so "--capture=a=b.mp4" keeps "a=b.mp4" as its
      // value.
      name = word.substr(0, equals);
      value = word.substr(equals + 1);
      valueGiven = true;
    }
    if (name != "--capture" && name != "--fps" && name != "--seconds") {
      mistake = "unknown option " + name;
      return false;
    }
    // "--fps=" counts as a given but empty value, which the number check refuses instead of taking
    // the next word.
    if (!valueGiven) {
      if (i + 1 >= argc) {
        mistake = name + (name == "--capture" ? " needs an output folder or video file" : " needs a value");
        return false;
      }
      value = argv[++i];
    }
    if (name == "--capture") {
      // In "--capture --fps 30" the word taken as OUT is "--fps"; refusing it here avoids a folder
      // of that name.
      if (value.empty() || value.compare(0, 2, "--") == 0) {
        mistake = "--capture needs an output folder or video file";
        return false;
      }
      settings.out = value;
      haveOut = true;
    } else if (name == "--fps" && !readFramesPerSecond(value, settings.framesPerSecond)) {
      mistake = "--fps takes a whole number from 1 to 240, not '" + value + "'";
      return false;
    } else if (name == "--seconds" && !readSeconds(value, settings.seconds)) {
      mistake = "--seconds takes a positive number of seconds, not '" + value + "'";
      return false;
    }
  }
  if (!haveOut) {
    mistake = "--capture needs an output folder or video file";
    return false;
  }
  settings.kind = vorami_captureKindOf(settings.out);
  // A name such as x.avx is far more likely a video asked for by mistake
  // than a folder of frames to be made.
  std::error_code ignored;
  // The error code overload makes a path that cannot be looked up count as no folder instead of
  // throwing. "shots.v2/" passes even when it does not exist, since its last name is empty.
  if (settings.kind == CaptureKind::Frames && hasEnding(settings.out) &&
      !std::filesystem::is_directory(settings.out, ignored)) {
    mistake = settings.out + " is neither a video (" + vorami_captureFileEndings() + ") nor a folder; for a new " +
              "folder of that name write " + settings.out + "/";
    return false;
  }
  return true;
}
