// The exported page in headless Chromium with a stand-in engine: files, arguments, lines, report, overlay, errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_web_engine.h"
#include "run_vorami.h"
#include "web_page.h"

namespace fs = std::filesystem;

namespace {

void writeText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A demo exported by the real binary with the stand-in as its engine; the
// stand-in reads demo.lua as its commands (fake_web_engine.h).
class ExportedPage {
 public:
  explicit ExportedPage(const std::string& commands,
                        const std::vector<std::pair<std::string, std::string>>& files = {}) {
    copyVorami(root_.file("bin/vorami"));
    writeFakeWebEngine(root_.file("share/vorami/web"));
    writeText(root_.file("demo/demo.lua"), commands);
    for (const auto& [path, bytes] : files) writeText(root_.file("demo/" + path), bytes);
    DemoRun run = runProgram(root_.file("bin/vorami"), root_.path(), {"--web", "site", "demo"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
  }
  std::string site() const { return root_.file("site"); }

  DumpedPage open(const std::string& query, const std::vector<std::string>& flags = {}) {
    if (!server_) server_ = std::make_unique<PageServer>(site());
    EXPECT_NE(server_->port(), 0) << "python3 -m http.server did not start";
    EXPECT_TRUE(haveChromium()) << "chromium is not installed (./dev.sh test installs it)";
    DumpedPage page = dumpPage(server_->url("index.html" + query), flags);
    EXPECT_FALSE(page.timedOut);
    return page;
  }

 private:
  TempFolder root_;
  std::unique_ptr<PageServer> server_;
};

const std::vector<std::string> kSoundMayPlay = {"--autoplay-policy=no-user-gesture-required"};

// The opening tag of the element with `id`, where attributes such as
// hidden show.
std::string openingTag(const std::string& dom, const std::string& id) {
  size_t at = dom.find("id=\"" + id + "\"");
  if (at == std::string::npos) return "";
  size_t open = dom.rfind('<', at);
  return dom.substr(open, dom.find('>', at) - open + 1);
}

bool isHidden(const std::string& dom, const std::string& id) {
  return openingTag(dom, id).find(" hidden") != std::string::npos;
}

std::vector<std::string> strings(const Json& array) {
  std::vector<std::string> texts;
  for (const Json& item : array.items) texts.push_back(item.text);
  return texts;
}

// The report run: every file in place under /demo, the arguments of a
// stepped run, every line in order, the picture and the sound as handed over.
TEST(WebPage, ReportRunHandsTheEngineTheDemoAndWritesItsReport) {
  const std::string tune("M.K.\0\x01\xff\x80", 8);
  const std::string oddName = "deep/er/a b#c%d?e&f \xc3\xa9 \"q\".txt";
  const std::string script =
      "size 40 30\nfiles\ncwd\nargs\nout trace: <one> & \"two\"\nwait\nerr ERROR -- demo.lua:3: boom\n"
      "err trace: after\nreport 255 128 0\nerr trace: closed\nend 0\n";
  ExportedPage page(script, {{"tune.mod", tune}, {oddName, "odd"}});
  DumpedPage dumped = page.open("?fps=30&frames=7&report");
  bool found = false;
  const std::string text = elementText(dumped.dom, "vorami-report", &found);
  ASSERT_TRUE(found) << dumped.dom;
  const Json report = parseJson(text);
  ASSERT_EQ(report.kind, Json::Object) << text;
  EXPECT_EQ(report["frames"].number, 7);
  EXPECT_EQ(strings(report["trace"]),
            (std::vector<std::string>{
                "file /demo/" + oddName + " 3 " + std::to_string(fnv1a("odd")),
                "file /demo/demo.lua " + std::to_string(script.size()) + " " + std::to_string(fnv1a(script)),
                "file /demo/tune.mod 8 " + std::to_string(fnv1a(tune)), "cwd /demo",
                "args [\"--report\",\"--fps\",\"30\",\"--frames\",\"7\"]", "trace: <one> & \"two\"",
                "ERROR -- demo.lua:3: boom", "trace: after", "trace: closed"}));
  EXPECT_FALSE(report.has("status"));
  const std::string prefix = "data:image/png;base64,";
  ASSERT_EQ(report["picture"].text.rfind(prefix, 0), 0u);
  Picture picture;
  ASSERT_TRUE(decodePng(decodeBase64(report["picture"].text.substr(prefix.size())), picture));
  EXPECT_EQ(picture.width, 40);
  EXPECT_EQ(picture.height, 30);
  EXPECT_EQ(std::vector<uint8_t>(picture.rgba.begin(), picture.rgba.begin() + 4),
            (std::vector<uint8_t>{255, 128, 0, 255}));
  const std::vector<uint8_t> sound = decodeBase64(report["sound"].text);
  ASSERT_EQ(sound.size(), size_t(4 * 10290));  // 7 frames at 30 fps
  for (size_t i = 0; i < sound.size() / 2; ++i) ASSERT_EQ(sound[2 * i] | sound[2 * i + 1] << 8, int(i * 7 % 65536));
  // The lines reach the browser's console too, and the error the page.
  for (const char* line : {"\"trace: after\"", "\"ERROR -- demo.lua:3: boom\""})
    EXPECT_NE(dumped.log.find(line), std::string::npos) << line;
  EXPECT_EQ(elementText(dumped.dom, "error"), "ERROR -- demo.lua:3: boom");
  EXPECT_TRUE(isHidden(dumped.dom, "overlay"));
  EXPECT_TRUE(isHidden(dumped.dom, "fullscreen"));
}

// A report run that an error ends after its report keeps the report, with
// the status and every line.
TEST(WebPage, ReportRunThatAnErrorEndsKeepsItsReport) {
  ExportedPage page("size 8 8\nreport 0 0 255\nerr PANIC: unprotected error\nend 1\n");
  DumpedPage dumped = page.open("?fps=10&frames=2&report");
  const Json report = parseJson(elementText(dumped.dom, "vorami-report"));
  EXPECT_EQ(report["frames"].number, 2) << dumped.dom;
  EXPECT_EQ(report["status"].number, 1);
  EXPECT_EQ(strings(report["trace"]), std::vector<std::string>{"PANIC: unprotected error"});
  EXPECT_EQ(decodeBase64(report["sound"].text).size(), size_t(4 * 8820));
  EXPECT_EQ(elementText(dumped.dom, "status"), "The demo has ended (status 1).");
}

// A plain run starts by itself where sound may play: the canvas fills the
// page with its aspect kept and centred, an error shows on the page, the
// end leaves a line saying so.
TEST(WebPage, PlainRunFitsTheCanvasAndShowsErrorsAndTheEnd) {
  ExportedPage page("size 320 200\nwait\nlayout\nout trace: drawn\nerr PANIC: unprotected error\nend 1\n");
  DumpedPage dumped = page.open("", kSoundMayPlay);
  EXPECT_NE(dumped.dom.find("data-fake-started=\"[]\""), std::string::npos) << dumped.dom;
  const size_t layoutAt = dumped.dom.find("data-fake-layout=\"");
  ASSERT_NE(layoutAt, std::string::npos) << dumped.dom;
  double left = 0, top = 0, width = 0, height = 0, pageWidth = 0, pageHeight = 0;
  std::istringstream(dumped.dom.substr(layoutAt + 18)) >> left >> top >> width >> height >> pageWidth >> pageHeight;
  const double scale = std::min(pageWidth / 320, pageHeight / 200);
  EXPECT_GT(scale, 1);
  EXPECT_NEAR(width, 320 * scale, 0.5);
  EXPECT_NEAR(height, 200 * scale, 0.5);
  EXPECT_NEAR(left, (pageWidth - width) / 2, 0.5);
  EXPECT_NEAR(top, (pageHeight - height) / 2, 0.5);
  EXPECT_EQ(elementText(dumped.dom, "error"), "PANIC: unprotected error");
  EXPECT_FALSE(isHidden(dumped.dom, "error"));
  EXPECT_EQ(elementText(dumped.dom, "status"), "The demo has ended (status 1).");
  EXPECT_TRUE(isHidden(dumped.dom, "overlay"));
  EXPECT_FALSE(isHidden(dumped.dom, "fullscreen"));
  EXPECT_EQ(elementText(dumped.dom, "vorami-report"), "");
  EXPECT_NE(dumped.log.find("\"trace: drawn\""), std::string::npos);
}

// Where the browser starts sound only after a gesture, the page waits for a
// click on its overlay before it starts the engine.
TEST(WebPage, OverlayWaitsForAGestureBeforeTheEngineStarts) {
  ExportedPage page("out trace: started\nend 0\n");
  DumpedPage dumped = page.open("");
  EXPECT_FALSE(isHidden(dumped.dom, "overlay")) << dumped.dom;
  EXPECT_EQ(elementText(dumped.dom, "overlay"), "Click to start the demo with its sound");
  EXPECT_EQ(dumped.dom.find("data-fake-started"), std::string::npos);
}

// What keeps a run from starting is on the page, and in a report run the
// report says it, so that nobody waits for one that cannot come.
TEST(WebPage, FailuresBeforeTheRunAreShownAndReported) {
  struct Failure {
    const char* query;
    const char* missing;  // a demo file removed from the export, or null
    std::string error;
  };
  const Failure failures[] = {
      {"?frames=3&report", nullptr,
       "a report needs ?fps=N (1 to 240) and frames=K (1 or more), as in index.html?fps=60&frames=180&report"},
      {"?fps=241&frames=3&report", nullptr,
       "a report needs ?fps=N (1 to 240) and frames=K (1 or more), as in index.html?fps=60&frames=180&report"},
      {"?fps=30&frames=0&report", nullptr,
       "a report needs ?fps=N (1 to 240) and frames=K (1 or more), as in index.html?fps=60&frames=180&report"},
      {"?fps=30&frames=3&report", "demo/song.mod", "cannot load the demo: song.mod: 404 File not found"},
      {"?fps=30&frames=3&report", "demo-files.json", "cannot load the demo: demo-files.json: 404 File not found"},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.query + std::string(" ") + (failure.missing ? failure.missing : ""));
    ExportedPage page("out trace: started\nreport 0 0 0\n", {{"song.mod", "tune"}});
    if (failure.missing) fs::remove(page.site() + "/" + failure.missing);
    DumpedPage dumped = page.open(failure.query);
    const Json report = parseJson(elementText(dumped.dom, "vorami-report"));
    EXPECT_EQ(report["error"].text, failure.error) << dumped.dom;
    EXPECT_EQ(report["trace"].kind, Json::Array);
    EXPECT_EQ(elementText(dumped.dom, "error"), "vorami: " + failure.error);
    EXPECT_EQ(dumped.dom.find("data-fake-started"), std::string::npos);
  }
}

}  // namespace
