// The renderer a test run draws with: the one VORAMI_TEST_RENDERER names, or the engine's default.
#include "test_renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "render/renderer.h"

std::string testRendererName() {
  const char* name = std::getenv("VORAMI_TEST_RENDERER");
  return name ? name : "";
}

void chooseTestRenderer() {
  const std::string name = testRendererName();
  if (name.empty()) return;
  RendererKind kind = RendererKind::Fixed;
  if (!vorami_rendererKindNamed(name, kind)) {
    ADD_FAILURE() << "VORAMI_TEST_RENDERER names no renderer of this build: " << name;
    return;
  }
  vorami_chooseRenderer(kind);
}

std::vector<std::string> testRendererOptions() {
  const std::string name = testRendererName();
  if (name.empty()) return {};
  return {"--renderer", name};
}
