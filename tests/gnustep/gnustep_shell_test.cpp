// The Mac OS X shell as built against GNUstep (vorami-gnustep), started from
// an application bundle on the X display. The shell's probe reports what it
// did; the demo's pixels are read back from its window.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gnustep_binary.h"
#include "run_vorami.h"

// Last: Xlib's macros would clash with names above.
#include "x_window.h"

namespace {

namespace fs = std::filesystem;

// The window is titled with the working directory, so that tests running
// side by side on one display find their own; the file "drawing" appears
// once frames have been shown.
constexpr const char* kDemo =
    "size(64, 48) windowTitle(io.popen('pwd'):read('*l'))\n"
    "local frames = 0\n"
    "function draw()\n"
    "  background(0.2, 0.8, 0.4, 1)\n"
    "  frames = frames + 1\n"
    "  if frames == 3 then io.open('drawing', 'w'):close() end\n"
    "end\n";
constexpr std::array<int, 3> kDemoColour = {51, 204, 102};

std::string infoPlist(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n" +
         entries + "</dict>\n</plist>\n";
}

// GNUstep's application layout: the program directly in Demo.app, the
// resources and Info.plist in Demo.app/Resources. GNUstep's bundle code reads
// no Contents/ folder, so the Mac's Demo.app/Contents/Resources is not used.
struct Bundle {
  TempFolder root;
  std::string path = fs::canonical(root.path()).string() + "/Demo.app";
  std::string program = path + "/vorami-gnustep";
  std::string resources = path + "/Resources";
  std::string document = fs::canonical(root.path()).string() + "/dropped.txt";

  explicit Bundle(const std::string& infoEntries) {
    fs::create_directories(resources);
    fs::copy_file(kGnustepBinary, program);
    std::ofstream(resources + "/Info.plist") << infoPlist(infoEntries);
    std::ofstream(resources + "/demo.lua") << kDemo;
    std::ofstream(document) << "a document\n";
  }
};

std::string readWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each text followed by a newline.
std::string lines(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += text + "\n";
  return joined;
}

std::string menus(const std::string& name) {
  // GNUstep titles the main menu with the process name and gives the items
  // that hold a submenu the action submenuAction:; on a Mac the main menu's
  // title is not shown and the shell leaves those items without an action.
  return lines({
      "menu \"vorami-gnustep\"",
      "holder \"\" submenuAction: \"\"",
      "menu \"\" application",
      "item \"About " + name + "\" orderFrontStandardAboutPanel: \"\"",
      "separator",
      "item \"Hide " + name + "\" hide: \"h\" 0x100000",
      "item \"Hide Others\" hideOtherApplications: \"h\" 0x180000",
      "item \"Show All\" unhideAllApplications: \"\"",
      "separator",
      "item \"Quit " + name + "\" terminate: \"q\" 0x100000",
      "holder \"Window\" submenuAction: \"\"",
      "menu \"Window\" windows",
      "item \"Minimize\" performMiniaturize: \"m\" 0x100000",
  });
}

std::string arguments(const std::vector<std::string>& argv) {
  std::string lines = "argc " + std::to_string(argv.size()) + "\n";
  for (std::size_t i = 0; i < argv.size(); ++i) lines += "argv[" + std::to_string(i) + "] " + argv[i] + "\n";
  return lines + "argv[" + std::to_string(argv.size()) + "] (null)\n";
}

struct Outcome {
  DemoRun run;
  std::string report;
  bool drew = false;
  std::array<int, 3> pixel = {-1, -1, -1};
};

// Starts the bundle's program, waits for the demo to draw, reads the middle
// pixel of its window, then has the probe send the quit command.
Outcome start(const Bundle& bundle, const std::vector<std::string>& args, const Environment& environment) {
  Outcome outcome;
  Environment withProbe = environment;
  withProbe.emplace_back("VORAMI_SHELL_PROBE", bundle.root.file("report"));
  auto readAndQuit = [&](pid_t program) {
    // The bounds only keep a broken run from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(bundle.resources + "/drawing") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    outcome.drew = fs::exists(bundle.resources + "/drawing");
    // The frame on screen may lag the marker by a swap, or many on a busy
    // machine.
    const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (outcome.drew &&
           !(readWindowPixel(bundle.resources, 32, 24, outcome.pixel) && outcome.pixel == kDemoColour) &&
           std::chrono::steady_clock::now() < shown)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(program, SIGUSR1);
  };
  // The working directory is the bundle's parent, as when started from a
  // terminal; the shell leaves it for the bundle's resources.
  outcome.run = runProgram(bundle.program, bundle.root.path(), args, withProbe, 60, readAndQuit);
  outcome.report = readWhole(bundle.root.file("report"));
  return outcome;
}

// The run ended by itself with status 0 and printed nothing, and the demo in
// the bundle's resources drew its colour.
void expectTheDemoRanAndEndedCleanly(const Outcome& outcome) {
  EXPECT_FALSE(outcome.run.timedOut);
  EXPECT_EQ(outcome.run.exitStatus, 0);
  EXPECT_EQ(outcome.run.out, "");
  EXPECT_EQ(outcome.run.err, "");
  EXPECT_TRUE(outcome.drew) << "demo.lua did not run in the bundle's Resources";
  EXPECT_EQ(outcome.pixel, kDemoColour);
}

// Without a window manager on the virtual display, GNUstep logs that it cannot
// learn the decorations' sizes unless it draws them itself.
const std::vector<std::string> kOwnDecorations = {"-GSX11HandlesWindowDecorations", "NO"};

TEST(GnustepShell, FinderStartEntersResourcesTakesTheDocumentAndQuitsThroughTheQuitItem) {
  Bundle bundle("  <key>CFBundleName</key>\n  <string>Demo</string>\n");
  std::vector<std::string> args = {"-psn_0_4242"};
  args.insert(args.end(), kOwnDecorations.begin(), kOwnDecorations.end());
  args.insert(args.end(), {"-NSOpen", bundle.document});
  const Outcome outcome = start(bundle, args, {{"VORAMI_SHELL_PROBE_QUIT", "menu"}});

  expectTheDemoRanAndEndedCleanly(outcome);
  // The serial number and the framework's options are dropped; the document
  // offered during launching is appended.
  EXPECT_EQ(outcome.report,
            lines({
                "document " + bundle.document + " taken",
                "application SDLApplication delegate SDLMain",
                "foreground CPSGetCurrentProcess CPSEnableForegroundOperation(2:0,0x3,0x3c,0x2c,0x1103) "
                "CPSSetFrontProcess",
                "bundle " + bundle.path,
                "cwd " + bundle.resources,
            }) + arguments({bundle.program, bundle.document}) +
                menus("Demo") +
                lines({
                    "document late-document.txt refused",
                    "chose \"Quit Demo\"",
                    "entry returned 0",
                }));
}

TEST(GnustepShell, CommandLineStartPassesArgumentsOnRefusesDocumentsAndQuitsOnTerminate) {
  // No name in the bundle: the menus use the process name. The second
  // foreground call fails, which skips the third and changes nothing else.
  Bundle bundle("  <key>CFBundleIdentifier</key>\n  <string>org.vorami.test</string>\n");
  std::vector<std::string> args = kOwnDecorations;
  args.insert(args.end(), {"-NSOpen", bundle.document, "extra"});
  const Outcome outcome =
      start(bundle, args, {{"VORAMI_SHELL_PROBE_QUIT", "terminate"}, {"VORAMI_SHELL_FAIL_FOREGROUND", "2"}});

  expectTheDemoRanAndEndedCleanly(outcome);
  std::vector<std::string> argv = {bundle.program};
  argv.insert(argv.end(), args.begin(), args.end());
  EXPECT_EQ(outcome.report,
            lines({
                "document " + bundle.document + " refused",
                "application SDLApplication delegate SDLMain",
                "foreground CPSGetCurrentProcess CPSEnableForegroundOperation(2:0,0x3,0x3c,0x2c,0x1103)",
                "bundle " + bundle.path,
                "cwd " + bundle.resources,
            }) + arguments(argv) +
                menus("vorami-gnustep") +
                lines({
                    "document late-document.txt refused",
                    "sent terminate:",
                    "entry returned 0",
                }));
}

}  // namespace
