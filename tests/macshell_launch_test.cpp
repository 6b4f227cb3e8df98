// The desktop shell's platform-free decisions: Finder starts, the entry's
// argument vector, documents handed over during launch, the application's
// name and its menus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shells/desktop_launch.h"

namespace {

// Memory that counts its live blocks and can be told to fail one of the
// next calls (allocations and resizes counted together).
struct TestMemory {
  // Blocks handed out and not yet released. Tests compare this set to find memory that a refused
  // call kept, and TearDown frees what is left in it.
  static std::set<void*> live;
  static int callsUntilFailure;  // -1: never fail

  // With 1, the first call sees 1, passes and leaves 0; the second sees 0, fails and leaves -1, so
  // exactly one call fails. The test against zero comes first and keeps -1 from counting down
  // further.
  static bool failsNow() { return callsUntilFailure >= 0 && callsUntilFailure-- == 0; }
  static void* allocate(std::size_t size) {
    if (failsNow()) return nullptr;
    void* block = std::malloc(size);
    live.insert(block);
    return block;
  }
  static void* resize(void* block, std::size_t size) {
    // Returns before the old block is touched, as a failing realloc does, so the caller still owns
    // it and it stays in the live set.
    if (failsNow()) return nullptr;
    void* grown = std::realloc(block, size);
    // The erase has to come before the insert: when the block grows in place both addresses are
    // the same, and the other order would drop a live block from the set.
    live.erase(block);
    live.insert(grown);
    return grown;
  }
  static void release(void* block) {
    live.erase(block);
    std::free(block);
  }
};
std::set<void*> TestMemory::live;
int TestMemory::callsUntilFailure = -1;
const vorami_ShellMemory kTestMemory = {TestMemory::allocate, TestMemory::resize, TestMemory::release};

// The process's own argument vector, null-terminated as the C runtime hands it over.
struct ProcessArguments {
  explicit ProcessArguments(std::vector<std::string> arguments) : texts(std::move(arguments)) {
    // The pointers lead into this object's own strings, so a copy of the object would still point
    // at the texts of the first one.
    for (std::string& text : this->texts) pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
  }
  // Leaves out the closing null pointer, as argc does.
  int count() const { return static_cast<int>(texts.size()); }
  char** vector() { return pointers.data(); }
  std::vector<std::string> texts;
  std::vector<char*> pointers;
};

// Copies the texts so that a whole vector can be compared at once. The closing null is not looked
// at; tests check it separately.
std::vector<std::string> entries(int count, char** vector) {
  std::vector<std::string> result;
  for (int i = 0; i < count; ++i) result.push_back(vector[i]);
  return result;
}

// Carries the launch state from call to call: launch() fills finderLaunch, count and vector, and
// take() hands the same three on, so launch() has to run first.
class MacShellArguments : public ::testing::Test {
 protected:
  // The counter is static, so a failure that one test armed but never reached would otherwise hit
  // the next test.
  void SetUp() override { TestMemory::callsUntilFailure = -1; }
  void TearDown() override {
    // The tests release neither the vector nor the document copies themselves. The set must be
    // emptied afterwards, or the next TearDown would free the same blocks again.
    for (void* block : TestMemory::live) std::free(block);
    TestMemory::live.clear();
  }

  // Builds the entry's vector as main does.
  void launch(ProcessArguments& process) {
    finderLaunch = vorami_isFinderLaunch(process.count(), process.vector());
    // A failing ASSERT in a helper leaves just the helper; the test that called launch() goes on.
    ASSERT_TRUE(
        vorami_buildLaunchArguments(process.count(), process.vector(), finderLaunch, count, vector, kTestMemory));
  }
  // Returns 1 when the document was added to the vector and 0 when it was refused.
  int take(const char* path, bool entryCalled = false) {
    return vorami_takeDocument(path, finderLaunch, entryCalled, count, vector, kTestMemory);
  }

  bool finderLaunch = false;
  // Start values that a successful build replaces, so a test can tell that a failed one wrote
  // nothing.
  int count = -1;
  char** vector = nullptr;
};

}  // namespace

// The first four characters decide, with case respected: "-psn" alone is enough, "-ps" is too
// short and "-PSN_0_1" does not match. The same text as third argument does not count, and a start
// without a second argument must give false.
TEST(MacShellFinderLaunch, OnlyASecondArgumentStartingWithPsnCounts) {
  struct Case {
    std::vector<std::string> arguments;
    bool finder;
  } cases[] = {
      {{"/Applications/vorami.app/Contents/MacOS/vorami", "-psn_0_1234567"}, true},
      {{"vorami", "-psn"}, true},
      {{"vorami", "-psnanything at all", "more"}, true},
      {{"vorami", "-ps"}, false},
      {{"vorami", "-PSN_0_1"}, false},
      {{"vorami", "--psn_0_1"}, false},
      {{"vorami", ""}, false},
      {{"vorami", "demo", "-psn_0_1"}, false},
      {{"vorami"}, false},
  };
  for (Case& testCase : cases) {
    ProcessArguments process(testCase.arguments);
    EXPECT_EQ(vorami_isFinderLaunch(process.count(), process.vector()), testCase.finder)
        << "second argument: " << (process.count() > 1 ? process.texts[1] : "(none)");
  }
}

TEST_F(MacShellArguments, CommandLineStartPassesEveryArgumentOnUnchanged) {
  ProcessArguments process({"vorami", "-v", "some folder", "-psn_0_1"});
  launch(process);
  EXPECT_FALSE(finderLaunch);
  ASSERT_EQ(count, 4);
  // Runs to 4 inclusive to cover the closing null pointer as well. Comparing addresses shows that
  // the texts are shared, not copied.
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(vector[i], process.pointers[i]) << "entry " << i;  // the same texts
  // The array itself is new, although its entries point at the process's own texts.
  EXPECT_NE(vector, process.vector());
}

TEST_F(MacShellArguments, FinderStartKeepsOnlyTheProgramPath) {
  ProcessArguments process({"/Applications/vorami.app/Contents/MacOS/vorami", "-psn_0_98765"});
  launch(process);
  EXPECT_TRUE(finderLaunch);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(vector[0], process.pointers[0]);
  EXPECT_EQ(vector[1], nullptr);
}

TEST_F(MacShellArguments, FinderStartTakesDocumentsUntilTheEntryRuns) {
  ProcessArguments process({"vorami", "-psn_0_1"});
  launch(process);
  std::string first = "/Users/demo/first tune.xm";
  EXPECT_EQ(take(first.c_str()), 1);
  EXPECT_EQ(take("/Users/demo/picture.png"), 1);
  first[0] = 'X';  // the vector holds its own copy
  EXPECT_EQ(entries(count, vector),
            (std::vector<std::string>{"vorami", "/Users/demo/first tune.xm", "/Users/demo/picture.png"}));
  EXPECT_EQ(vector[count], nullptr);

  // Once the entry has been called, a refused document must leave both the count and the array's
  // address alone, as a resize could move the array.
  char** before = vector;
  EXPECT_EQ(take("/Users/demo/late.mod", /*entryCalled=*/true), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(vector, before);
  // A null path is refused even while documents are still being taken.
  EXPECT_EQ(take(nullptr), 0);
  EXPECT_EQ(count, 3);
}

TEST_F(MacShellArguments, CommandLineStartRefusesDocuments) {
  ProcessArguments process({"vorami", "demo"});
  launch(process);
  // Taken after the launch, so an unchanged number shows that the refusal kept no memory.
  const std::size_t blocks = TestMemory::live.size();
  EXPECT_EQ(take("/Users/demo/tune.xm"), 0);
  EXPECT_EQ(entries(count, vector), (std::vector<std::string>{"vorami", "demo"}));
  EXPECT_EQ(TestMemory::live.size(), blocks);
}

TEST_F(MacShellArguments, FailingAllocationLeavesTheVectorAsItWas) {
  // 0: the path's copy fails; 1: growing the vector fails after the copy was made.
  for (int failingCall : {0, 1}) {
    SCOPED_TRACE(failingCall == 0 ? "copy fails" : "growth fails");
    ProcessArguments process({"vorami", "-psn_0_1"});
    // Each round builds a new vector over the last one, whose blocks stay in the live set until
    // TearDown.
    launch(process);
    ASSERT_EQ(take("/Users/demo/kept.xm"), 1);
    char** before = vector;
    // A copy of the set, taken once the first document is in, so that it can be compared with the
    // set after the failure.
    const std::set<void*> blocks = TestMemory::live;

    TestMemory::callsUntilFailure = failingCall;
    EXPECT_EQ(take("/Users/demo/refused.xm"), 0);
    EXPECT_EQ(vector, before);
    EXPECT_EQ(entries(count, vector), (std::vector<std::string>{"vorami", "/Users/demo/kept.xm"}));
    EXPECT_EQ(vector[count], nullptr);
    // When growth fails, the copy of the path already exists and has to be released again for the
    // sets to match.
    EXPECT_EQ(TestMemory::live, blocks) << "memory taken for the refused document was kept";

    TestMemory::callsUntilFailure = -1;
    EXPECT_EQ(take("/Users/demo/next.xm"), 1);  // the next document is taken as usual
    EXPECT_EQ(count, 3);
  }
}

TEST_F(MacShellArguments, FailingAllocationOfTheVectorIsReported) {
  ProcessArguments process({"vorami"});
  // 0 makes the very first allocation fail.
  TestMemory::callsUntilFailure = 0;
  EXPECT_FALSE(vorami_buildLaunchArguments(process.count(), process.vector(), false, count, vector, kTestMemory));
  // Both still hold the fixture's start values, so a failed build leaves its outputs alone.
  EXPECT_EQ(count, -1);
  EXPECT_EQ(vector, nullptr);
}

TEST(MacShellApplicationName, BundleNameUnlessMissingOrEmpty) {
  EXPECT_EQ(vorami_applicationName("Northern Lights", "vorami"), "Northern Lights");
  EXPECT_EQ(vorami_applicationName("", "vorami"), "vorami");
  EXPECT_EQ(vorami_applicationName(nullptr, "vorami"), "vorami");
}

TEST(MacShellMenus, ApplicationMenuNamesTheApplication) {
  // A bundle without a name shows the process name.
  const std::vector<vorami_MenuItem> items = vorami_applicationMenuItems(vorami_applicationName("", "vorami"));
  struct Expected {
    const char* title;
    const char* action;
    const char* key;
    unsigned long modifiers;
  } expected[] = {
      {"About vorami", "orderFrontStandardAboutPanel:", "", 0},
      {"", nullptr, "", 0},
      {"Hide vorami", "hide:", "h", 0x100000},
      {"Hide Others", "hideOtherApplications:", "h", 0x180000},
      {"Show All", "unhideAllApplications:", "", 0},
      {"", nullptr, "", 0},
      {"Quit vorami", "terminate:", "q", 0x100000},
  };
  // An ASSERT, because the loop below indexes expected by the size of items and would run past its
  // end if items were longer.
  ASSERT_EQ(items.size(), std::size(expected));
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE("item " + std::to_string(i));
    EXPECT_EQ(items[i].title, expected[i].title);
    // EXPECT_STREQ takes two null pointers as equal and a null and a text as different, so the
    // entries without an action can be compared in the same way.
    EXPECT_STREQ(items[i].action, expected[i].action);
    EXPECT_STREQ(items[i].key, expected[i].key);
    EXPECT_EQ(items[i].modifiers, expected[i].modifiers);
  }

  const std::vector<vorami_MenuItem> window = vorami_windowMenuItems();
  // Stops the test before window[0] is read from an empty list.
  ASSERT_EQ(window.size(), 1u);
  EXPECT_EQ(window[0].title, "Minimize");
  EXPECT_STREQ(window[0].action, "performMiniaturize:");
  EXPECT_STREQ(window[0].key, "m");
  EXPECT_EQ(window[0].modifiers, 0x100000u);
}
