// Which renderer the engine draws with: by name from the command line, or the default.
#include <string>

#include "render/renderer.h"
#ifdef VORAMI_FIXED_RENDERER
#include "render/fixed/fixed_renderer.h"
#endif
#include "render/shaders/shader_renderer.h"

namespace {

#ifdef VORAMI_FIXED_RENDERER
// A build with the fixed renderer starts on it until vorami_chooseRenderer stores another kind.
RendererKind chosen = RendererKind::Fixed;
#else
RendererKind chosen = RendererKind::Shaders;
#endif

}  // namespace

// On false, `kind` is left as the caller had it. Names match exactly, case included, and "fixed"
// is refused where that renderer is not built in.
bool vorami_rendererKindNamed(const std::string& name, RendererKind& kind) {
#ifdef VORAMI_FIXED_RENDERER
  if (name == "fixed") {
    kind = RendererKind::Fixed;
    return true;
  }
#endif
  if (name != "shaders") return false;
  kind = RendererKind::Shaders;
  return true;
}

const char* vorami_rendererNames() {
#ifdef VORAMI_FIXED_RENDERER
  return "fixed and shaders";
#else
  return "shaders";
#endif
}

void vorami_chooseRenderer(RendererKind kind) { chosen = kind; }

Renderer& vorami_renderer() {
#ifdef VORAMI_FIXED_RENDERER
  if (chosen == RendererKind::Fixed) return vorami_fixedRenderer();
#endif
  // Without the fixed renderer this is reached whatever `chosen` holds.
  return vorami_shaderRenderer();
}
