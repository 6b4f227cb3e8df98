// The script reference, the README and the man page against the engine: every
// script function has its entry, the number of functions they state is the
// registry's, every Lua example compiles, and the README's first demo draws
// what it promises.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "build_paths.h"
#include "engine_session.h"
#include "script/script_host.h"

namespace {

std::vector<std::string> readLines(const std::string& relativePath) {
  std::ifstream in(std::string(kSourceDir) + "/" + relativePath);
  EXPECT_TRUE(in.good()) << relativePath;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The bodies of the file's ```lua blocks, in order.
std::vector<std::string> luaBlocks(const std::string& relativePath) {
  std::vector<std::string> blocks;
  bool inside = false;
  for (const std::string& line : readLines(relativePath)) {
    std::string trimmed = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    if (!inside && trimmed == "```lua") {
      inside = true;
      blocks.emplace_back();
    } else if (inside && trimmed == "```") {
      inside = false;
    } else if (inside) {
      blocks.back() += line + "\n";
    }
  }
  EXPECT_FALSE(inside) << relativePath << " has an unclosed code block";
  return blocks;
}

TEST(ScriptReference, HasOneEntryForEachFunctionAndNoOther) {
  std::set<std::string> entries;
  for (const std::string& line : readLines("docs/scripting.md")) {
    if (line.rfind("### `", 0) != 0) continue;
    std::string name = line.substr(5, line.find('`', 5) - 5);
    EXPECT_TRUE(entries.insert(name).second) << "two entries for " << name;
  }
  std::set<std::string> functions;
  for (int i = 0; i < vorami_functionCount(); ++i) functions.insert(vorami_function(i).name);
  for (const std::string& name : functions) EXPECT_TRUE(entries.count(name)) << "no entry for " << name;
  for (const std::string& name : entries) EXPECT_TRUE(functions.count(name)) << "entry for unknown " << name;
}

// Each file states how many functions the script has, some more than once
// ("62 functions", across a line break too); every such number is the count
// of the registry.
TEST(ScriptReference, NumberOfFunctionsStatedIsTheRegistrys) {
  const std::regex stated("\\b([0-9]+)\\s+functions\\b");
  for (const char* file : {"README.md", "docs/scripting.md", "docs/vorami.1"}) {
    std::string text;
    for (const std::string& line : readLines(file)) text += line + "\n";
    int mentions = 0;
    for (std::sregex_iterator match(text.begin(), text.end(), stated), end; match != end; ++match, ++mentions)
      EXPECT_EQ(std::stoi((*match)[1]), vorami_functionCount()) << file << ": \"" << match->str() << "\"";
    EXPECT_GT(mentions, 0) << file << " states no number of functions";
  }
}

TEST(ScriptReference, LuaExamplesOfReferenceAndReadmeCompile) {
  for (const char* file : {"docs/scripting.md", "README.md"}) {
    std::vector<std::string> blocks = luaBlocks(file);
    EXPECT_FALSE(blocks.empty()) << file;
    for (const std::string& block : blocks) {
      lua_State* state = luaL_newstate();
      EXPECT_EQ(luaL_loadbuffer(state, block.data(), block.size(), "example"), 0)
          << file << ": " << lua_tostring(state, -1) << "\n"
          << block;
      lua_close(state);
    }
  }
}

TEST(Readme, FirstDemoClearsTheWindowAndDrawsATriangle) {
  std::vector<std::string> blocks = luaBlocks("README.md");
  ASSERT_FALSE(blocks.empty());
  startEngine();
  runLua(blocks.front());
  runLua("draw(0)");
  std::array<uint8_t, 4> corner = readPixel(2, 2);
  std::array<uint8_t, 4> centre = readPixel(320, 240);
  // background(0.1, 0.1, 0.3, 1) in the corner, the default grey fill in the middle.
  EXPECT_NEAR(corner[0], 26, 1);
  EXPECT_NEAR(corner[2], 77, 1);
  EXPECT_NEAR(centre[0], 128, 1);
  EXPECT_NEAR(centre[2], 128, 1);
  stopEngine();
}

}  // namespace
