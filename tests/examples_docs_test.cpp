// The script reference and the README against the engine: every script
// function has its entry, every Lua example compiles, and the README's first
// demo draws what it promises.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_session.h"
#include "script/script_host.h"

namespace {

std::vector<std::string> readLines(const std::string& relativePath) {
  std::ifstream in(std::string(VORAMI_SOURCE_DIR) + "/" + relativePath);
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
  for (int i = 0; i < vorami_functionCount(); ++i) functions.insert(vorami_functionName(i));
  for (const std::string& name : functions) EXPECT_TRUE(entries.count(name)) << "no entry for " << name;
  for (const std::string& name : entries) EXPECT_TRUE(functions.count(name)) << "entry for unknown " << name;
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
