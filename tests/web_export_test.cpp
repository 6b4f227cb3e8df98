// `vorami --web OUT [DIR]` through the real binary: what it writes, where it finds the web engine, its mistakes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "fake_web_engine.h"
#include "run_vorami.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are, zero bytes included. A file that cannot be opened reads
// as empty text.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// An ofstream creates no folders, so the parents are made first. The stream is a temporary that
// closes at the end of its statement, so the content is complete before vorami is started.
void writeText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Every path under `folder`, relative, sorted, folders ending in '/'.
std::vector<std::string> tree(const std::string& folder) {
  // Directory iteration has no fixed order, so the paths are sorted to be comparable with a
  // literal list. The order is by bytes: "demo-files.json" comes before "demo/" because '-' is
  // below '/'.
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    paths.push_back(fs::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : ""));
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A vorami copied to ROOT/bin with the web engine installed beside it.
struct Installed {
  // `root` must stay declared first: the paths below are built from it, and members are
  // initialized in the order of their declaration.
  TempFolder root;
  std::string binary = root.file("bin/vorami");
  std::string engine = root.file("share/vorami/web");
  Installed() {
    copyVorami(binary);
    writeFakeWebEngine(engine);
  }
  // Runs the installed copy, so the engine is looked for around that binary, while relative paths
  // in `args` start from the working directory.
  DemoRun web(const std::string& workingDirectory, const std::vector<std::string>& args) const {
    return runProgram(binary, workingDirectory, args);
  }
};

// Begins with the backtick that closes the quoted command, so it is appended right after the
// folder's name.
const char* const kSummaryTail = "` and open http://localhost:8000/\n";

// The demo folder arrives whole and byte for byte, its list in JSON; what is
// no regular file of the folder is left out with a line each.
TEST(WebExport, WritesTheEngineTheDemoAndTheListOfItsFiles) {
  Installed vorami;
  TempFolder demo, elsewhere;
  writeText(demo.file("demo.lua"), "size(64, 48)\n");
  // The length is given because the data holds a zero byte; without it the string would end after
  // "M.K.", 4 bytes instead of 7.
  writeText(demo.file("media/deeper/tune.mod"), std::string("M.K.\0\x01\xff", 7));
  writeText(demo.file("a \"quoted\" \\name\t\xc3\xa9.txt"), "odd name");
  writeText(elsewhere.file("secret.txt"), "outside");
  // A link's target is resolved from the folder holding the link, so this one leads to the demo's
  // own demo.lua and is exported. The links after it each fail for another reason: outside the
  // demo, to a folder, to nothing.
  fs::create_symlink("../demo.lua", demo.file("media/same.lua"));
  fs::create_symlink(elsewhere.file("secret.txt"), demo.file("outside.txt"));
  fs::create_symlink("media", demo.file("folder-link"));
  fs::create_symlink("nowhere", demo.file("broken"));
  // Opening a pipe for reading waits for a writer, so an export that tried to copy it would hang
  // instead of reporting it.
  ASSERT_EQ(mkfifo(demo.file("pipe").c_str(), 0600), 0);
  writeText(demo.file("latin1-\xe9.txt"), "not UTF-8");
  fs::create_directories(demo.file("empty"));

  DemoRun run = vorami.web(demo.path(), {"--web", elsewhere.file("site")});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "");
  const std::string site = elsewhere.file("site");
  const uintmax_t engineBytes =
      fs::file_size(vorami.engine + "/index.html") + fs::file_size(vorami.engine + "/vorami.js") + 8;
  char sizes[96];
  // The demo's 41 bytes are demo.lua with 13, tune.mod with 7, the oddly named text with 8 and
  // same.lua with 13 again, since the link is exported as a file of its own. What is left out does
  // not count.
  std::snprintf(sizes, sizeof sizes, "%.1f kB (the engine %.1f kB, the demo 41 bytes in 4 files)",
                double(engineBytes + 41) / 1e3, double(engineBytes) / 1e3);
  // The entries left out are reported in the order of their names, before the summary. All of it
  // goes to standard error, while standard output stays empty.
  EXPECT_EQ(run.err,
            "vorami: left out broken: a broken link\n"
            "vorami: left out folder-link: a link to no regular file\n"
            "vorami: left out latin1-\xe9.txt: its name is not UTF-8\n"
            "vorami: left out outside.txt: a link leading outside the demo folder\n"
            "vorami: left out pipe: not a regular file or folder\n"
            "vorami: wrote " +
                site + ": " + sizes + "\n" + "vorami: serve it with `python3 -m http.server -d " + site + kSummaryTail);
  EXPECT_EQ(tree(site), (std::vector<std::string>{"demo-files.json", "demo/", "demo/a \"quoted\" \\name\t\xc3\xa9.txt",
                                                  "demo/demo.lua", "demo/empty/", "demo/media/", "demo/media/deeper/",
                                                  "demo/media/deeper/tune.mod", "demo/media/same.lua", "index.html",
                                                  "vorami.js", "vorami.wasm"}));
  EXPECT_EQ(readText(site + "/demo-files.json"),
            "[\n"
            "  \"a \\\"quoted\\\" \\\\name\\u0009\xc3\xa9.txt\",\n"
            "  \"demo.lua\",\n"
            "  \"media/deeper/tune.mod\",\n"
            "  \"media/same.lua\"\n"
            "]\n");
  for (const char* name : {"demo.lua", "media/deeper/tune.mod", "a \"quoted\" \\name\t\xc3\xa9.txt"})
    EXPECT_EQ(readText(site + "/demo/" + name), readText(demo.file(name))) << name;
  EXPECT_EQ(readText(site + "/demo/media/same.lua"), "size(64, 48)\n");
  // is_symlink looks at the entry itself and does not follow it, so this proves that the link
  // became a real file, which still works when the site is moved elsewhere.
  EXPECT_FALSE(fs::is_symlink(site + "/demo/media/same.lua"));
  for (const char* name : {"index.html", "vorami.js", "vorami.wasm"})
    EXPECT_EQ(readText(site + "/" + name), readText(vorami.engine + "/" + name)) << name;
  // Readable by a server running as someone else.
  EXPECT_EQ(fs::status(site).permissions() & fs::perms::others_read, fs::perms::others_read);
}

// The engine's files beside an installed binary come first, then those of
// the web build tree beside the binary's build tree.
TEST(WebExport, FindsTheEngineWhereInstalledElseInTheWebBuildTree) {
  struct Layout {
    const char* binary;
    std::vector<const char*> engines;  // in the order written, each tagged with its folder
    const char* found;
  };
  // The third layout has both engines and writes the build tree's first, so the installed one must
  // win by its place and not by the order of creation.
  const Layout layouts[] = {
      {"bin/vorami", {"share/vorami/web"}, "share/vorami/web"},
      {"build/vorami", {"build-web/web"}, "build-web/web"},
      {"bin/vorami", {"build-web/web", "share/vorami/web"}, "share/vorami/web"},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.binary + std::string(" finding ") + layout.found);
    TempFolder root;
    copyVorami(root.file(layout.binary));
    // Each engine is tagged with its own folder, so their files differ and the exported vorami.js
    // tells which engine was copied.
    for (const char* engine : layout.engines) writeFakeWebEngine(root.file(engine), engine);
    writeText(root.file("demo/demo.lua"), "quit()\n");
    // Uses the --web=OUT form with a relative folder, which has to land in the working directory.
    DemoRun run = runProgram(root.file(layout.binary), root.path(), {"--web=site", "demo"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(readText(root.file("site/vorami.js")), readText(root.file(layout.found + std::string("/vorami.js"))));
  }
}

TEST(WebExport, SummaryGivesTheSizesInUnitsThatFit) {
  struct SizeCase {
    uintmax_t wasmBytes;
    const char* sizes;
  };
  // Units are decimal. With 900 bytes of wasm the engine has 90 + 10 + 900 = 1000 bytes, 1.0 kB,
  // and the demo's 100 bytes make the total 1.1 kB. With 2345000 the sums are 2345100 and 2345200,
  // both 2.3 MB. The demo stays below 1000 and is given in bytes, and a single file is "1 file",
  // not "1 files".
  const SizeCase cases[] = {
      {900, "1.1 kB (the engine 1.0 kB, the demo 100 bytes in 1 file)"},
      {2345000, "2.3 MB (the engine 2.3 MB, the demo 100 bytes in 1 file)"},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.sizes);
    TempFolder root;
    copyVorami(root.file("bin/vorami"));
    writeText(root.file("share/vorami/web/index.html"), std::string(90, 'h'));
    writeText(root.file("share/vorami/web/vorami.js"), std::string(10, 'j'));
    writeText(root.file("share/vorami/web/vorami.wasm"), std::string(c.wasmBytes, 'w'));
    writeText(root.file("demo/demo.lua"), std::string(100, '-'));
    // The space in the folder's name matters: the command to copy into a shell must quote it,
    // while the "wrote" line gives it as typed.
    DemoRun run = runProgram(root.file("bin/vorami"), root.path(), {"--web", "my site", "demo"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, std::string("vorami: wrote my site: ") + c.sizes +
                           "\nvorami: serve it with `python3 -m http.server -d 'my site'" + kSummaryTail);
  }
}

// An export into a folder inside the demo leaves itself out, and a second
// one replaces the first whole.
TEST(WebExport, ReplacesAnEarlierExportAndLeavesItselfOut) {
  Installed vorami;
  TempFolder demo;
  writeText(demo.file("demo.lua"), "quit()\n");
  writeText(demo.file("old.txt"), "gone next time");
  DemoRun first = vorami.web(demo.path(), {"--web", "site"});
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  // One file goes and another comes between the two exports, so a second run that just wrote over
  // the first would leave old.txt behind in site/demo.
  fs::remove(demo.file("old.txt"));
  writeText(demo.file("new.txt"), "new");
  // "./site/" is another spelling of the "site" used before, and must be taken as the same folder,
  // both for replacing it and for leaving it out of the copy.
  DemoRun second = vorami.web(demo.path(), {"--web", "./site/"});
  ASSERT_EQ(second.exitStatus, 0) << second.err;
  EXPECT_EQ(tree(demo.file("site/demo")), (std::vector<std::string>{"demo.lua", "new.txt"}));
  EXPECT_EQ(readText(demo.file("site/demo-files.json")), "[\n  \"demo.lua\",\n  \"new.txt\"\n]\n");
  // The whole tree is compared, so leftovers of either run, such as temporary folders, would fail
  // the test as well.
  EXPECT_EQ(tree(demo.path()), (std::vector<std::string>{"demo.lua", "new.txt", "site/", "site/demo-files.json",
                                                         "site/demo/", "site/demo/demo.lua", "site/demo/new.txt",
                                                         "site/index.html", "site/vorami.js", "site/vorami.wasm"}));
}

// A wrong command line with the exit status and the exact standard error it must give.
struct WebMistake {
  const char* name;
  std::vector<std::string> args;  // run in a folder holding demo/ (a demo) and file
  int exitStatus;
  std::string err;  // "ROOT" stands for the folder
};

// Shows the case by its name in GoogleTest's messages instead of as raw bytes.
void PrintTo(const WebMistake& c, std::ostream* os) { *os << c.name; }

// Adds nothing to the base; it ties the test body to the table of cases below.
class WebExportMistake : public testing::TestWithParam<WebMistake> {};

// One line and a status, and nothing written.
TEST_P(WebExportMistake, IsOneLineAndAStatus) {
  const WebMistake& c = GetParam();
  // The binary and its engine live in a temporary folder of their own, so they do not show in the
  // listing of `root`. With a working engine in place, the failure has to come from the arguments
  // or the folders.
  Installed vorami;
  TempFolder root;
  writeText(root.file("demo/demo.lua"), "quit()\n");
  writeText(root.file("file"), "a file");
  writeText(root.file("busy/notes.txt"), "mine");
  fs::create_directories(root.file("nodemo"));
  // Taken after the fixtures are written and compared after the run, so an output folder created
  // before the mistake was noticed would show. The listing holds paths, not contents.
  const std::vector<std::string> before = tree(root.path());
  DemoRun run = vorami.web(root.path(), c.args);
  EXPECT_EQ(run.exitStatus, c.exitStatus);
  EXPECT_EQ(run.out, "");
  std::string err = c.err;
  for (size_t at; (at = err.find("ROOT")) != std::string::npos;) err.replace(at, 4, root.path());
  EXPECT_EQ(run.err, err);
  EXPECT_EQ(tree(root.path()), before);
}

// Status 2 is for a wrong command line or an output folder that cannot be used; 255 is for a demo
// folder that cannot be entered or has no demo.lua. NoDemoScriptHere names no folder, so the
// working directory is taken, which holds demo/ but no demo.lua itself. The two last cases would
// replace the demo with its own export, so they must be refused before the folder is touched.
const WebMistake kWebMistakes[] = {
    {"NoOut", {"--web"}, 2, "vorami: --web needs an output folder\n"},
    {"EmptyOut", {"--web=", "demo"}, 2, "vorami: --web needs an output folder\n"},
    {"CaptureOption", {"--web", "out", "--fps", "30", "demo"}, 2, "vorami: --fps belongs to --capture\n"},
    {"Capture", {"--capture", "c", "--web", "out"}, 2, "vorami: --capture and --web do not go together\n"},
    {"Live", {"--web", "out", "--live"}, 2, "vorami: --live and --web do not go together\n"},
    {"Warn", {"--warn", "--web", "out"}, 2, "vorami: --warn and --web do not go together\n"},
    {"TwoOuts", {"--web", "a", "--web=b"}, 2, "vorami: --web names its folder once\n"},
    {"TwoFolders", {"--web", "out", "demo", "other"}, 2, "vorami: more than one demo folder: demo and other\n"},
    {"Unknown", {"--web", "out", "--bogus"}, 2, "vorami: unknown option --bogus\n"},
    {"NoDemoScript", {"--web", "out", "nodemo"}, 255, "vorami: no demo.lua in nodemo\n"},
    {"NoDemoScriptHere", {"--web", "out"}, 255, "vorami: no demo.lua in .\n"},
    {"NoDemoFolder",
     {"--web", "out", "missing"},
     255,
     "vorami: cannot enter directory missing: No such file or directory\n"},
    {"DemoIsAFile", {"--web", "out", "file"}, 255, "vorami: cannot enter directory file: Not a directory\n"},
    {"OutIsAFile", {"--web", "file", "demo"}, 2, "vorami: cannot write file: it is not a folder\n"},
    {"OutUnderAFile", {"--web", "file/out", "demo"}, 2, "vorami: cannot write file/out: Not a directory\n"},
    {"OutHoldsOtherFiles",
     {"--web", "busy", "demo"},
     2,
     "vorami: cannot write busy: it holds files that are not an export's\n"},
    {"OutIsTheDemo", {"--web", "demo", "demo"}, 2, "vorami: cannot write demo: the demo folder is inside it\n"},
    {"OutHoldsTheDemo", {"--web", ".", "demo"}, 2, "vorami: cannot write .: the demo folder is inside it\n"},
};

// The case's name becomes the end of the test's name, so it must be unique and without spaces or
// dashes.
INSTANTIATE_TEST_SUITE_P(Commands, WebExportMistake, testing::ValuesIn(kWebMistakes),
                         [](const testing::TestParamInfo<WebMistake>& test) { return std::string(test.param.name); });

// Both places are worked out from the folder above the one holding the binary: for build/vorami
// these are share/vorami/web and build-web/web under the root. The message lists them in the order
// of preference. The status is 1, unlike the mistakes above, and no output folder may be left
// behind.
TEST(WebExport, WithoutTheWebEngineSaysWhereItLooked) {
  TempFolder root;
  copyVorami(root.file("build/vorami"));
  writeText(root.file("demo/demo.lua"), "quit()\n");
  DemoRun run = runProgram(root.file("build/vorami"), root.path(), {"--web", "out", "demo"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "vorami: no web engine in " + root.file("share/vorami/web") + " or " + root.file("build-web/web") +
                         " (./dev.sh web builds it)\n");
  EXPECT_FALSE(fs::exists(root.file("out")));
}

}  // namespace
