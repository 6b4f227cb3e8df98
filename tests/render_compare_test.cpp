// The same pictures from both renderers: scenes drawn by each in a window of
// the test's own, and the examples captured by the real binary with
// --renderer fixed and --renderer shaders, compared pixel by pixel.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "build_paths.h"
#include "drawing/image_decoders.h"
#include "engine_session.h"
#include "render/renderer.h"
#include "run/capture/png_frames.h"
#include "run_vorami.h"

namespace {

// A scene: what the demo does on a 96 x 72 window, once its images are
// loaded, every frame after a grey background. `excludedBecause` names why
// the two renderers cannot agree on it (docs/scripting.md says more).
struct Scene {
  // GoogleTest takes this as the test's name, and a kept picture is named after it, so it must be
  // unique and hold only letters, digits and underscores.
  std::string name;
  // Lua that has to work in two places: run once as a chunk by drawHere, and as the body of draw,
  // called for each frame, in the demo that capture writes.
  std::string draw;
  // It also decides how both pictures are made: such a scene is captured from the real binary, the
  // others are drawn inside the test process.
  bool antialiased = false;  // the window multisampled (antialias(1))
  // Empty means the scene is compared; any other text skips the test and is printed as the reason.
  std::string excludedBecause = "";
};

// GoogleTest finds this by the argument's type and prints the name where it would otherwise dump
// the bytes of the struct.
void PrintTo(const Scene& scene, std::ostream* os) { *os << scene.name; }

// A small uncompressed TGA of `channels` 3 or 4 (or 1, grey), made by code:
// colour ramps across, a checker of alpha.
std::string tgaImage(int width, int height, int channels) {
  // The 18 bytes of a TGA header. Those left at zero say that there is no image id and no colour
  // map, so the pixels follow directly.
  std::string file(18, '\0');
  // In the TGA format type 3 is uncompressed grey and type 2 uncompressed true colour.
  file[2] = channels == 1 ? 3 : 2;
  // Sizes are 16 bits with the low byte first: a width of 16385, 0x4001, is stored as 0x01 then
  // 0x40.
  file[12] = char(width & 0xFF);
  file[13] = char(width >> 8);
  file[14] = char(height & 0xFF);
  file[15] = char(height >> 8);
  file[16] = char(channels * 8);
  // The low four bits count the alpha bits, and 0x20 sets the origin at the top. Four channels
  // give 0x28, one or three give 0x20.
  file[17] = char((channels == 4 ? 8 : 0) | 0x20);  // rows from the top
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The ramps reach 255 at the last column and row: a width of 5 gives reds of 0, 63, 127, 191
      // and 255. The maximum with 1 avoids a division by zero for an image one pixel wide or high.
      const int red = 255 * x / std::max(1, width - 1), green = 255 * y / std::max(1, height - 1);
      if (channels == 1) {
        file.push_back(char((red + green) / 2));
        continue;
      }
      // TGA stores blue, green, red, then alpha. Blue falls as red rises, so channels swapped by a
      // loader would mirror the picture's colours.
      file.push_back(char(255 - red));  // blue
      file.push_back(char(green));
      file.push_back(char(red));
      // Neighbouring pixels alternate between alpha 96 and 255, so blending meets both translucent
      // and opaque texels.
      if (channels == 4) file.push_back(char((x + y) % 2 ? 255 : 96));
    }
  return file;
}

// Three quads side by side, each normal given once for the four vertices after it. All three have
// unit length (0.36 + 0.64 = 1), so the quads differ in the angle of the light and not in the
// length of the normal. The lights come from the text that scenes() puts in front.
const std::string kLitQuads =
    "camera(0, 0, 4, 0, 0, 0, 0, 1, 0) "
    "beginShape(5) "
    "normal(0, 0, 1) vertex(-2, -1, 0) vertex(-0.2, -1, 0) vertex(-0.2, 1, 0) vertex(-2, 1, 0) "
    "normal(0.6, 0, 0.8) vertex(0.2, -1, 0) vertex(1, -1, -0.5) vertex(1, 1, -0.5) vertex(0.2, 1, 0) "
    "normal(-0.6, 0, 0.8) vertex(1, -1, -0.5) vertex(2, -1, 0) vertex(2, 1, 0) vertex(1, 1, -0.5) "
    "endShape() restoreProjection() noLights()";

// Shapes of every kind with a colour per vertex, in pixels.
std::string shape(int kind, const std::string& vertices) {
  // The kinds are the script's numbers, not OpenGL's: quads are 5 here, while GL_QUADS is 7. The
  // text brings its own ortho and restoreProjection, so two shapes can be joined one after the
  // other, as SmoothShapes does.
  return "ortho() strokeWeight(1) beginShape(" + std::to_string(kind) + ") " + vertices +
         " endShape() restoreProjection()";
}
// Five corners of a convex outline in order, which serve as a polygon and as a line strip.
// ShapeTriangles adds a sixth vertex to complete its second triangle.
const std::string kFan =
    "color(1,0,0,1) vertex(-40,-30) color(0,1,0,1) vertex(40,-30) color(0,0,1,1) vertex(44,10) "
    "color(1,1,0,1) vertex(0,34) color(1,0,1,1) vertex(-44,10)";
// Six vertices alternating between the lower and the upper edge: four triangles as a triangle
// strip, two quads as a quad strip.
const std::string kStrip =
    "color(1,0,0,1) vertex(-40,-30) color(0,1,0,1) vertex(-40,30) color(0,0,1,1) vertex(-10,-25) "
    "color(1,1,0,1) vertex(-5,25) color(1,0,1,1) vertex(20,-30) color(0,1,1,1) vertex(40,30)";
// Eight vertices, two quads. Every corner has a colour of its own, so flat and smooth shading give
// clearly different pictures.
const std::string kQuads =
    "color(1,0,0,1) vertex(-44,-30) color(0,1,0,1) vertex(-4,-34) color(0,0,1,1) vertex(-8,30) "
    "color(1,1,1,1) vertex(-40,26) color(1,1,0,1) vertex(4,-20) color(0,1,1,1) vertex(44,-30) "
    "color(1,0,1,1) vertex(40,34) color(0,0,0,1) vertex(8,20)";

std::vector<Scene> scenes() {
  std::vector<Scene> all = {
      {"DefaultViewTriangleAndLine",
       "fill(0.2, 0.6, 1, 1) stroke(1, 1, 0, 1) triangle(-0.8, -0.7, 0, 0.7, -0.5, 0, 0, 0.8, 0) "
       "line(-0.9, 0.9, 0, 0.9, -0.9, 0)"},
      {"OrthoTriangleFillOnly",
       "ortho() noStroke() fill(1, 0.5, 0, 1) triangle(-40,-30,0, 44,-20,0, 0,33,0) "
       "restoreProjection()"},
      {"OrthoTriangleOutlineOnly",
       "ortho() noFill() stroke(1, 1, 1, 1) triangle(-40,-30,0, 44,-20,0, 0,33,0) "
       "restoreProjection()"},
      {"WideOutlines",
       "ortho() strokeWeight(5) fill(0, 0.4, 0, 1) stroke(1, 0.2, 0.2, 1) "
       "triangle(-40,-30,0, 44,-20,0, 0,33,0) restoreProjection()"},
      {"LinesEveryWay",
       "ortho() for i = 0, 15 do local a = i * math.pi / 8 stroke(0.5 + 0.5 * math.cos(a), 1, 0.5, 1) "
       "line(0, 0, 0, 34 * math.cos(a), 34 * math.sin(a), 0) end restoreProjection()"},
      {"WideLinesEveryWay",
       "ortho() strokeWeight(3) for i = 0, 11 do local a = i * math.pi / 6 + 0.1 stroke(1, 0.5, 0.2, 1) "
       "line(6 * math.cos(a), 6 * math.sin(a), 0, 34 * math.cos(a), 34 * math.sin(a), 0) end restoreProjection()"},
      {"WiderLines",
       "ortho() strokeWeight(8) stroke(0.3, 0.8, 1, 1) line(-40, -20, 0, 40, -10, 0) "
       "line(-20, -34, 0, -8, 34, 0) strokeWeight(2) line(10, 30, 0, 44, 0, 0) restoreProjection()"},
      {"FractionalLineWidths",
       "ortho() for i = 1, 8 do strokeWeight(i * 0.7) stroke(1, i / 8, 0, 1) line(-44, -34 + i * 8, 0, 44, -30 + i * "
       "7.3, 0) "
       "line(-40 + i * 9, -34, 0, -38 + i * 10, 34, 0) end restoreProjection()"},
      {"StippledLines",
       "ortho() stipple(0x0F0F) stroke(1, 1, 1, 1) line(-44, -30, 0, 44, 20, 0) "
       "stipple(3, 0x00FF) line(-44, 30, 0, 10, -34, 0) noStipple() restoreProjection()"},
      {"StippledZigzag",
       "ortho() stipple(3, 0x0F0F) beginShape(2) for i = 0, 12 do "
       "vertex(-44 + i * 7.3, (i % 2) * 30.7 - 15.2) end endShape() noStipple() restoreProjection()"},
      {"StippleLeavesFacesWhole",
       "ortho() stipple(2, 0x3332) fill(0.2, 0.4, 1, 1) stroke(1, 1, 0, 1) "
       "triangle(-40.3,-30.6,0, 44.2,-20.1,0, 0.7,33.3,0) beginShape(5) vertex(-46,-34) "
       "vertex(-30,-34) vertex(-30,-20) vertex(-46,-20) endShape() noStipple() "
       "restoreProjection()"},
      {"AntialiasedLinesPointsAndFaces",
       "ortho() strokeWeight(3) fill(1, 0.5, 0, 1) stroke(1, 1, 1, 1) triangle(-40.3,-30.6,0, 44.2,-20.1,0, "
       "0.7,33.3,0) "
       "strokeWeight(6) line(-44, 30, 0, 40, -33, 0) strokeWeight(1) line(-40, 0, 0, 40, 3, 0) pointSize(4) "
       "beginShape(0) vertex(30, 20) vertex(-30, -20.5) endShape() restoreProjection()",
       true},
      {"StippleAroundCorners",
       "ortho() stipple(2, 0x3333) noFill() stroke(1, 1, 0, 1) "
       "triangle(-40,-30,0, 44,-20,0, 0,33,0) noStipple() restoreProjection()"},
      {"StippledStripAndWide",
       "ortho() stipple(0x1F1F) strokeWeight(3) beginShape(2) vertex(-44,-30) vertex(-10,30) "
       "vertex(20,-30) vertex(44,30) endShape() noStipple() restoreProjection()"},
      {"WideStippledLinesThroughTheEye",
       "camera(0, 0, 3, 0, 0, 0, 0, 1, 0) strokeWeight(3) stroke(1, 0.8, 0.2, 1) line(-1, -0.6, 0, 0.4, 0.3, 6) "
       "stipple(2, 0x0F0F) line(1, -0.7, -1, -0.2, 0.5, 5) beginShape(2) vertex(-1.5, 0.8, 0) vertex(0, 0.2, 8) "
       "vertex(1.2, 0.8, -2) endShape() noStipple() restoreProjection()"},
      {"Points", shape(0,
                       "color(1,1,1,1) vertex(-40,-30) vertex(-20.5,-10.5) vertex(0.3,0.7) color(1,0,0,1) "
                       "vertex(20,10) vertex(40,30)")},
      {"PointSizes",
       "ortho() for i = 1, 6 do pointSize(i * 1.5) color(1, i / 6, 0, 1) beginShape(0) "
       "vertex(-42 + i * 12, 0) vertex(-42 + i * 12.3, 20.5) endShape() end restoreProjection()"},
      {"ShapeLines", shape(1,
                           "color(1,0,0,1) vertex(-40,-30) color(0,1,0,1) vertex(40,30) color(0,0,1,1) "
                           "vertex(-40,30) color(1,1,0,1) vertex(40,-30)")},
      {"ShapeLineStrip", shape(2, kFan)},
      {"ShapeTriangles", shape(3, kFan + " vertex(-30, 20)")},
      {"ShapeTriangleStrip", shape(4, kStrip)},
      {"ShapeQuads", shape(5, kQuads)},
      {"ShapeQuadStrip", shape(6, kStrip)},
      {"SmoothQuadsPartlyOutside", "colorMode(1) " + shape(5, kQuads + " vertex(70, -20) vertex(60, 20, 4)")},
      {"ShapePolygon", shape(7, kFan)},
      {"SmoothShapes", "colorMode(1) " + shape(5, kQuads) + " " + shape(7, kFan)},
      {"FlatAfterSmooth", "colorMode(1) colorMode(0) " + shape(4, kStrip)},
      {"SmoothPolygonAndStrip", "colorMode(1) " + shape(7, kFan) + " " + shape(6, kStrip)},
      {"SmoothLines", "colorMode(1) " + shape(2, kFan)},
      {"DepthTest",
       "camera(0, 0, 5, 0, 0, 0, 0, 1, 0) depthTest() noStroke() fill(1, 0, 0, 1) "
       "triangle(-2,-1.5,-1, 2,-1,1, 0,2,-1) fill(0, 0, 1, 1) triangle(-2,1,1, 2,1.5,-1, 0,-2,0) "
       "noDepthTest() restoreProjection()"},
      {"PerspectiveCamera",
       "perspective(50, 96 / 72, 0.5, 20) camera(2, 3, 4, 0, 0, 0, 0, 1, 0) colorMode(1) "
       "beginShape(5) color(1,0,0,1) vertex(-1,0,-1) color(0,1,0,1) vertex(1,0,-1) "
       "color(0,0,1,1) vertex(1,0,1) color(1,1,1,1) vertex(-1,0,1) endShape() "
       "stroke(1,1,0,1) line(0,0,0, 0,1.5,0) restoreProjection() perspective()"},
      {"OrthoBox",
       "ortho(48, 36) fill(0.5, 1, 0.5, 1) stroke(1, 0, 1, 1) triangle(-20,-15,0, 22,-10,0, 0,16,0) "
       "restoreProjection()"},
      {"Billboard",
       "camera(0, 0, 4, 0, 0, 0, 0, 1, 0) billboard() fill(1, 0.5, 0.5, 1) "
       "triangle(-1,-1,0, 1,-1,0, 0,1,0) noBillboard() restoreProjection()"},
      {"ImagesOfEveryKind",
       "ortho() image(rgb, -1, 0, 40, 30) image(rgba, 0, 0, 40, 30) image(grey, -1, -1, 40, 30) "
       "blending() image(rgba, 0, -1, 40, 30) noBlending() image(0, 2, 2, 10, 10) "
       "restoreProjection()"},
      {"TexturesMinified",
       "ortho() image(big, -2, -1, 20, 20) image(big, 0, 0, 37, 29) image(big, 1, -1, 11, 30) "
       "blending() image(big, 0.2, -1.2, 30, 25) noBlending() restoreProjection()"},
      // Twice as wide as llvmpipe's largest texture once stretched to a
      // power of two: the loader shrinks it to fit.
      {"ImageWiderThanTheLargestTexture",
       "wide = wide or loadImage('wide.tga') ortho() image(wide, -1, -1, 90, 40) restoreProjection()"},
      {"TextureModulated",
       "ortho() useTexture(rgba) colorMode(1) beginShape(5) color(1,1,1,1) vertex(-44,-32,0,0,0) "
       "color(1,0,0,1) vertex(44,-32,0,1,0) color(0,1,0,1) vertex(44,32,0,1,1) "
       "color(0.5,0.5,1,1) vertex(-44,32,0,0,1) endShape() noTexture() restoreProjection()"},
      {"TextureOnLinesAndTriangles",
       "ortho() useTexture(rgb) vertex(0,0,0,0.7,0.3) strokeWeight(4) "
       "fill(1,1,1,1) stroke(1,1,1,1) triangle(-40,-30,0, 44,-20,0, 0,33,0) "
       "noTexture() restoreProjection()"},
      {"TextureRepeatedAndTinted",
       "ortho() useTexture(grey) color(1, 0.6, 0.3, 1) beginShape(5) "
       "vertex(-44,-32,0,-0.5,-0.5) vertex(44,-32,0,1.5,-0.5) vertex(44,32,0,1.5,1.5) "
       "vertex(-44,32,0,-0.5,1.5) endShape() noTexture() restoreProjection()"},
      {"LoadingBar", "loading_progress_bar(0.7)"},
      {"LoadingBarUnderStipple", "stipple(0x00FF) loading_progress_bar(1) noStipple()"},
  };
  // Paired by position with blendModes: the fourth name, Additive, goes with mode 6. A new mode
  // needs an entry in both arrays and a higher loop bound.
  const char* const blendNames[] = {"Transparency", "AdditiveByAlpha", "SubtractiveByAlpha", "Additive",
                                    "MultiplicativeInverting"};
  const int blendModes[] = {0, 1, 2, 6, 8};
  // The opaque quads come first, so that the two translucent triangles, of alpha 0.6 and 0.3,
  // blend with varied colours and not just with the grey background.
  for (int i = 0; i < 5; ++i)
    all.push_back({std::string("Blend") + blendNames[i],
                   "colorMode(1) " + shape(5, kQuads) + " ortho() blending(" + std::to_string(blendModes[i]) +
                       ") noStroke() fill(0.9, 0.5, 0.2, 0.6) triangle(-46,-36,0, 46,-36,0, 0,36,0) "
                       "color(0.3, 0.3, 1, 0.3) beginShape(3) vertex(-46,36) vertex(46,36) vertex(0,-36) endShape() "
                       "noBlending() restoreProjection()"});
  const char* const fogNames[] = {"Linear", "Exponential", "SquaredExponential"};
  // Modes count from 1 and names from 0, so mode 2 takes fogNames[1]. The floor runs from about
  // 1.4 to 11 units in front of the camera, which covers the fog between start 1 and end 6 and the
  // stretch beyond it.
  for (int mode = 1; mode <= 3; ++mode)
    all.push_back({std::string("Fog") + fogNames[mode - 1],
                   "fogMode(" + std::to_string(mode) +
                       ") fogStartEnd(1, 6) fogDensity(0.35) fogColor(0.8, 0.7, 0.6, 1) colorMode(1) "
                       "camera(0, 1, 3, 0, 0, -2, 0, 1, 0) depthTest() beginShape(5) "
                       "color(1,0,0,1) vertex(-3,-1,2) color(0,1,0,1) vertex(3,-1,2) color(0,0,1,1) vertex(3,-1,-8) "
                       "color(1,1,1,1) vertex(-3,-1,-8) color(0,1,1,1) vertex(-1,-1,-3) vertex(1,-1,-3) "
                       "vertex(1,2,-3) vertex(-1,2,-3) endShape() noDepthTest() restoreProjection() fogMode(0)"});
  // Each entry holds only the lighting; the quads are added below. In LightsSeveral the last
  // argument of lightPosition alternates 0 and 1, which in OpenGL's convention makes a direction
  // of one and a point of the other, and light 5 is switched off again after the loop.
  const std::vector<std::pair<std::string, std::string>> lights = {
      {"LightDistant", "lightEnabled(0, true)"},
      {"LightPositional", "lightEnabled(0, true) lightPosition(0, 0.5, 0.5, 1.5, 1)"},
      {"LightColoured", "lightEnabled(0, true) lightDiffuse(0, 1, 0.5, 0.2, 1) lightAmbient(0, 0.1, 0.2, 0.4, 1)"},
      {"LightSpotDirection", "lightEnabled(0, true) lightPosition(0, 0, 0, 2, 1) lightSpotDirection(0, 1, 0, -1, 0)"},
      {"LightsSeveral",
       "for i = 0, 7 do lightEnabled(i, true) lightPosition(i, math.cos(i), math.sin(i), 1 + i / 4, i % 2) "
       "lightDiffuse(i, 0.3, 0.1 * i, 0.4 - 0.05 * i, 1) lightAmbient(i, 0.02, 0.03, 0.01 * i, 1) end "
       "lightEnabled(5, false)"},
      {"LightSmoothTextured", "colorMode(1) lightEnabled(0, true) lightPosition(0, -1, 1, 1, 1) useTexture(rgb)"},
  };
  // noTexture() is added to every light scene because LightSmoothTextured leaves a texture in use;
  // for the others it changes nothing in the picture.
  for (const auto& [name, lighting] : lights) all.push_back({name, lighting + " " + kLitQuads + " noTexture()"});
  return all;
}

constexpr int kSceneWidth = 96;
constexpr int kSceneHeight = 72;

// The script of a scene's setup: the window and the images it may draw.
std::string sceneSetup(const Scene& scene) {
  std::string setup = std::string(scene.antialiased ? "antialias(1) " : "") + "size(" + std::to_string(kSceneWidth) +
                      ", " + std::to_string(kSceneHeight) + ")\n";
  // Each name serves both as the Lua global that the scenes draw with and as the stem of the file:
  // rgb = loadImage('rgb.tga'). The wide image is left out, and its one scene loads it itself.
  for (const char* image : {"rgb", "rgba", "grey", "big"})
    setup += std::string(image) + " = loadImage('" + image + ".tga') ";
  return setup + "\n";
}

// The scene's frame as `kind` draws it in a window of the test process,
// rows from the top, as a capture's frame holds them. Each renderer starts
// the engine afresh, in the scene's folder as the real binary runs in the
// demo's, where the scene's own loads find their files.
DecodedImage drawHere(const TempFolder& folder, RendererKind kind, const Scene& scene) {
  // The working folder belongs to the whole process, so it is remembered here and put back once
  // the engine has stopped, for the tests that follow.
  const std::filesystem::path testFolder = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  // Chosen before the engine starts, so that the whole session, image loading included, runs on
  // this renderer.
  vorami_chooseRenderer(kind);
  startEngine();
  runLua(sceneSetup(scene));
  // The same grey that capture writes into its draw function; the two must stay alike for a scene
  // to look the same either way.
  runLua("background(0.25, 0.25, 0.25, 1)\n" + scene.draw);
  const size_t row = size_t(kSceneWidth) * 3;
  std::vector<unsigned char> bottomUp(row * kSceneHeight);
  // OpenGL by default pads rows to a multiple of 4 bytes. A row here has 96 * 3 = 288 bytes and
  // needs no padding, but another scene width could, and the buffer has no room for it.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Read before stopEngine, while the engine that drew the frame is still running.
  glReadPixels(0, 0, kSceneWidth, kSceneHeight, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
  stopEngine();
  std::filesystem::current_path(testFolder);
  DecodedImage image;
  image.width = kSceneWidth;
  image.height = kSceneHeight;
  image.channels = 3;
  // OpenGL returns the bottom row first, so the rows are copied from the last to the first: row
  // 71, bytes 20448 to 20735, becomes the top. The test comes before the decrement, so the
  // unsigned y handles row 0 and then stops.
  for (size_t y = kSceneHeight; y-- > 0;)
    image.pixels.insert(image.pixels.end(), bottomUp.begin() + long(y * row), bottomUp.begin() + long((y + 1) * row));
  return image;
}

// The scene's first frame as the real binary captures it with `renderer`.
// A multisampled window draws through a framebuffer that only the swap
// resolves, which a capture reads back and a test's window does not.
DecodedImage capture(const TempFolder& folder, const std::string& renderer, const Scene& scene) {
  // The window and the images are set up at the top level of the demo, with no setup function.
  // Both captures of a scene write the same text, so the second overwrites the first without
  // changing it.
  folder.write("demo.lua",
               sceneSetup(scene) + "function draw()\nbackground(0.25, 0.25, 0.25, 1)\n" + scene.draw + "\nend\n");
  // One folder per renderer, so the frames of the second run do not replace those of the first.
  const std::string frames = folder.file(renderer);
  // A tenth of a second at 20 frames a second is about two frames, enough for the one read below.
  DemoRun run =
      runVorami(folder.path(),
                {"--capture", frames + "/", "--renderer", renderer, "--fps", "20", "--seconds", "0.1", "."}, {}, 60);
  // An ASSERT would not compile in a function that returns a value, so a failure is recorded here
  // and the function goes on to return whatever was decoded.
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  DecodedImage image;
  EXPECT_EQ(vorami_decodePngOrJpeg((frames + "/frame-000001.png").c_str(), image), DecodeResult::Decoded) << run.err;
  return image;
}

// Writes a scene's picture where VORAMI_KEEP_PICTURES says, to look at.
void keepPicture(const DecodedImage& image, const std::string& path) {
  CapturedPicture picture;
  picture.width = image.width;
  picture.height = image.height;
  // Takes three or four channels per pixel and reorders red, green, blue to blue, green, red. A
  // fourth channel is dropped and 255 written in its place, so the saved picture is opaque.
  for (size_t at = 0; at + 2 < image.pixels.size(); at += size_t(image.channels))
    picture.bgrx.insert(picture.bgrx.end(), {image.pixels[at + 2], image.pixels[at + 1], image.pixels[at], 255});
  std::string failure;
  EXPECT_TRUE(vorami_writePng(path, picture, failure)) << failure;
}

struct Agreement {
  double withinEight;  // the share of pixels whose every channel is within 8 levels
  double mean;         // the mean difference of the channels, in levels
};

// Both pictures must have the same size and number of channels: the loops take their bounds from a
// and use the same index for b. The callers check that the pixel counts match before they call.
Agreement compare(const DecodedImage& a, const DecodedImage& b) {
  size_t close = 0, pixels = size_t(a.width) * a.height;
  double sum = 0;
  for (size_t pixel = 0; pixel < pixels; ++pixel) {
    int largest = 0;
    for (int c = 0; c < a.channels; ++c) {
      const size_t at = pixel * a.channels + c;
      const int difference = std::abs(int(a.pixels[at]) - int(b.pixels[at]));
      largest = std::max(largest, difference);
      sum += difference;
    }
    // A pixel counts as close only by its worst channel: differences of 8, 0 and 3 count, 9, 0 and
    // 0 do not. The sum takes in every difference, close or not.
    close += largest <= 8;
  }
  // The share is per pixel, the mean per channel. One pixel of 6912 wrong by 255 in all three
  // channels adds 765 / 20736, about 0.04, to the mean.
  return {double(close) / double(pixels), sum / double(pixels * a.channels)};
}

// Holds the two pictures to the bar, and puts their figures in the test's
// report (--gtest_output=xml), where a table of every scene is read from.
void expectAgreement(const Agreement& agreement) {
  // In a 96 x 72 scene at most 138 of the 6912 pixels may be further off. The second bar catches
  // what this one lets through: a picture wrong by 5 levels everywhere has every pixel close, yet
  // a mean of 5.
  EXPECT_GE(agreement.withinEight, 0.98) << "mean " << agreement.mean;
  EXPECT_LE(agreement.mean, 2.0) << "within 8 levels " << agreement.withinEight;
  // Used for both figures in turn, which works because RecordProperty keeps its own copy of the
  // text. The figures are recorded even when a bar was missed, since EXPECT does not end the
  // function.
  char figure[32];
  std::snprintf(figure, sizeof figure, "%.2f", agreement.withinEight * 100);
  testing::Test::RecordProperty("percent_within_8", figure);
  std::snprintf(figure, sizeof figure, "%.3f", agreement.mean);
  testing::Test::RecordProperty("mean_difference", figure);
}

class RenderCompare : public testing::TestWithParam<Scene> {};

#ifdef VORAMI_FIXED_RENDERER
// A constant and not an #ifdef around the tests, so their bodies are compiled in every build and
// skipped at run time.
constexpr bool kHasFixedRenderer = true;
#else
constexpr bool kHasFixedRenderer = false;
#endif

TEST_P(RenderCompare, BothRenderersDrawTheSamePicture) {
  if (!kHasFixedRenderer) GTEST_SKIP() << "this build has no fixed renderer to compare with";
  const Scene& scene = GetParam();
  if (!scene.excludedBecause.empty()) GTEST_SKIP() << scene.excludedBecause;
  // A fresh folder for each scene. The images are written before either renderer runs, so both
  // load the same files.
  TempFolder folder;
  // Five pixels of three bytes make rows of 15 bytes, and neither side is a power of two, so this
  // image also tries row alignment and resizing.
  folder.write("rgb.tga", tgaImage(5, 3, 3));
  folder.write("rgba.tga", tgaImage(8, 8, 4));
  folder.write("grey.tga", tgaImage(16, 4, 1));
  folder.write("big.tga", tgaImage(64, 64, 4));
  // One pixel more than 16384, so the next power of two is 32768.
  folder.write("wide.tga", tgaImage(16385, 2, 3));
  // Both pictures of a scene are made the same way, so a difference comes from the renderer and
  // not from how the frame was read.
  const DecodedImage fixed =
      scene.antialiased ? capture(folder, "fixed", scene) : drawHere(folder, RendererKind::Fixed, scene);
  const DecodedImage shaders =
      scene.antialiased ? capture(folder, "shaders", scene) : drawHere(folder, RendererKind::Shaders, scene);
  // Ends the test on a mismatch, because compare would read past the end of a shorter second
  // picture.
  ASSERT_EQ(fixed.pixels.size(), shaders.pixels.size());
  ASSERT_EQ(fixed.pixels.size(), size_t(kSceneWidth * kSceneHeight * fixed.channels));
  expectAgreement(compare(fixed, shaders));
  // Done after the comparison, which does not stop the test, so the pictures of a scene that
  // disagrees are written too, as DepthTest-fixed.png and DepthTest-shaders.png for example.
  if (const char* keep = std::getenv("VORAMI_KEEP_PICTURES")) {
    keepPicture(fixed, std::string(keep) + "/" + scene.name + "-fixed.png");
    keepPicture(shaders, std::string(keep) + "/" + scene.name + "-shaders.png");
  }
}

// The examples, a second into each; music plays on the capture's own clock.
class ExampleCompare : public testing::TestWithParam<const char*> {};

TEST_P(ExampleCompare, BothRenderersDrawTheSamePicture) {
  if (!kHasFixedRenderer) GTEST_SKIP() << "this build has no fixed renderer to compare with";
  TempFolder folder;
  const std::string example = std::string(kSourceDir) + "/examples/" + GetParam();
  DecodedImage pictures[2];
  const char* const renderers[] = {"fixed", "shaders"};
  for (int i = 0; i < 2; ++i) {
    const std::string frames = folder.file(renderers[i]);
    // One second at 5 frames a second gives about five frames; the fourth is compared, by when an
    // animation has moved on from its start.
    DemoRun run = runVorami(
        folder.path(), {"--capture", frames + "/", "--renderer", renderers[i], "--fps", "5", "--seconds", "1", example},
        {}, 120);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // The test body returns nothing, so ASSERT can be used here: a frame that cannot be read ends
    // the test before the pictures are compared.
    ASSERT_EQ(vorami_decodePngOrJpeg((frames + "/frame-000004.png").c_str(), pictures[i]), DecodeResult::Decoded);
  }
  ASSERT_EQ(pictures[0].pixels.size(), pictures[1].pixels.size());
  expectAgreement(compare(pictures[0], pictures[1]));
}

// The values are the names of folders under examples in the source tree.
INSTANTIATE_TEST_SUITE_P(Examples, ExampleCompare, testing::Values("hello", "showcase", "stream"));

INSTANTIATE_TEST_SUITE_P(Scenes, RenderCompare, testing::ValuesIn(scenes()),
                         [](const testing::TestParamInfo<Scene>& scene) { return scene.param.name; });

}  // namespace
