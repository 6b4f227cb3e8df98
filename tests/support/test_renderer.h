// The renderer a test run draws with: the one VORAMI_TEST_RENDERER names, or the engine's default.
#pragma once
#include <string>
#include <vector>

// VORAMI_TEST_RENDERER ("fixed" or "shaders"), or "" when it is unset.
std::string testRendererName();
// Chooses that renderer for the engine in the test process; a name the
// build has no renderer of fails the test. Unset, the choice is left alone.
void chooseTestRenderer();
// The options that ask the real binary for the same renderer: none when
// the variable is unset.
std::vector<std::string> testRendererOptions();
