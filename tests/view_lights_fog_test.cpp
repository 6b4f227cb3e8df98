// Lights and fog: the OpenGL state each script call leaves, read back from a
// real context, the light call's message, and a fogged scene's pixels.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "engine_session.h"
#include "render/renderer.h"
#include "view/lights_fog.h"

namespace {

// Runs light and fog calls as Lua scripts and compares the OpenGL state they leave with a table of
// expected values. The fixture starts the engine with a 640 x 480 window for each test and stops
// it afterwards; many cases count on OpenGL's initial state, so scripts must not share a session.
// Most tests go from runLua() to a glGet or glIsEnabled query, and the last one draws through the
// renderer and reads pixels to see the fog itself.
const char kMissingParameter[] = "Missing parameter in light call!\n";

// The state queries need a current OpenGL context, hence a window even for tests that draw
// nothing.
class Scene : public ::testing::Test {
 protected:
  void SetUp() override { startEngineWithWindow(640, 480); }
  void TearDown() override { stopEngine(); }
};

// Which of the eight lights are on.
std::vector<bool> lightsOn() {
  std::vector<bool> on;
  for (int i = 0; i < 8; ++i) on.push_back(glIsEnabled(GL_LIGHT0 + i) == GL_TRUE);
  return on;
}

// Numbers must be 0 to 7, as the index is not checked; an empty list means all eight are off.
std::vector<bool> onlyLights(const std::vector<int>& numbers) {
  std::vector<bool> on(8, false);
  for (int number : numbers) on[number] = true;
  return on;
}

bool lighting() { return glIsEnabled(GL_LIGHTING) == GL_TRUE; }

TEST(LightIndex, OutOfRangeNumbersAddressLightZero) {
  EXPECT_EQ(vorami_lightIndex(0), static_cast<unsigned int>(GL_LIGHT0));
  EXPECT_EQ(vorami_lightIndex(5), static_cast<unsigned int>(GL_LIGHT5));
  EXPECT_EQ(vorami_lightIndex(7), static_cast<unsigned int>(GL_LIGHT7));
  EXPECT_EQ(vorami_lightIndex(8), static_cast<unsigned int>(GL_LIGHT0));
  // As an unsigned number -1 is 4294967295, which is out of range just as 8 is.
  EXPECT_EQ(vorami_lightIndex(static_cast<unsigned int>(-1)), static_cast<unsigned int>(GL_LIGHT0));
}

struct SwitchCase {
  const char* script;
  std::vector<int> on;
};

// GoogleTest prints a parameter through this operator, so a failed case shows its script.
std::ostream& operator<<(std::ostream& out, const SwitchCase& c) { return out << c.script; }

class LightSwitch : public Scene, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(LightSwitch, LeavesTheseLightsOnWithLightingOn) {
  runLua(GetParam().script);
  EXPECT_EQ(lightsOn(), onlyLights(GetParam().on));
  EXPECT_TRUE(lighting());
}

// Lua's truth rules decide the switch: 0 and '' are true and turn the light on, while a missing
// argument is nil and turns it off. Fractions are cut, so 2.9 means light 2. Both huge numbers,
// 2^32 + 1 and -2^32 + 1, would become 1 if cut to 32 bits; light 0 is expected because they are
// out of range.
INSTANTIATE_TEST_SUITE_P(
    Calls, LightSwitch,
    ::testing::Values(SwitchCase{"lightEnabled(0, true)", {0}}, SwitchCase{"lightEnabled(7, true)", {7}},
                      SwitchCase{"lightEnabled(8, true)", {0}}, SwitchCase{"lightEnabled(-1, true)", {0}},
                      SwitchCase{"lightEnabled(2.9, true)", {2}}, SwitchCase{"lightEnabled(1, 0)", {1}},
                      SwitchCase{"lightEnabled(1, '')", {1}},
                      // Numbers beyond 32 bits must not wrap around onto light 1.
                      SwitchCase{"lightEnabled(4294967297, true)", {0}},
                      SwitchCase{"lightEnabled(-4294967295, true)", {0}},
                      // Off switches one light and leaves lighting on, even with none left.
                      SwitchCase{"lightEnabled(1, true) lightEnabled(1, false)", {}},
                      SwitchCase{"lightEnabled(1, true) lightEnabled(3, true) lightEnabled(1)", {3}},
                      SwitchCase{"lightEnabled(0, true) lightEnabled(4, 1) lightEnabled()", {4}},
                      // noLights keeps the lights' own switches for the next lightEnabled.
                      SwitchCase{"lightEnabled(0, true) noLights() lightEnabled(2, true)", {0, 2}}));

TEST_F(Scene, NoLightsSwitchesOffLightingOnly) {
  // The extra argument shows that noLights takes no light number: light 3 keeps its own switch.
  runLua("lightEnabled(3, true) noLights(1)");
  EXPECT_FALSE(lighting());
  EXPECT_EQ(lightsOn(), onlyLights({3}));
}

struct ParameterCase {
  const char* call;
  GLenum light;
  GLenum parameter;
  std::array<float, 4> values;
  bool message;
};

std::ostream& operator<<(std::ostream& out, const ParameterCase& c) { return out << c.call; }

class LightParameter : public Scene, public ::testing::WithParamInterface<ParameterCase> {};

TEST_P(LightParameter, SetsTheFourValuesAndComplainsWhenOneIsMissing) {
  testing::internal::CaptureStdout();
  runLua(GetParam().call);
  // The whole output is compared, so the message must come exactly once even when several values
  // are missing, as in lightAmbient(4).
  EXPECT_EQ(testing::internal::GetCapturedStdout(), GetParam().message ? kMissingParameter : "");
  // No case expects -9, so a query that writes nothing cannot pass by accident.
  std::array<float, 4> values{-9, -9, -9, -9};
  glGetLightfv(GetParam().light, GetParam().parameter, values.data());
  // OpenGL returns three components for a spot direction; the fourth would still be -9.
  const int count = GetParam().parameter == GL_SPOT_DIRECTION ? 3 : 4;
  for (int i = 0; i < count; ++i) EXPECT_FLOAT_EQ(values[i], GetParam().values[i]) << "component " << i;
  // Setting a parameter must not switch lighting on.
  EXPECT_FALSE(lighting());
}

// Missing values count as 0: lightPosition(0, 0, 0, 1) names light 0 and x, y, z = 0, 0, 1,
// leaving w at 0 with a message. Numeric strings are converted, a sixth argument is ignored, and
// lights 9 and -1 fall back to light 0. OpenGL stores positions and spot directions transformed by
// the modelview matrix, so these values hold only while that is the identity.
INSTANTIATE_TEST_SUITE_P(
    Calls, LightParameter,
    ::testing::Values(
        ParameterCase{"lightPosition(0, 0, 0, 1)", GL_LIGHT0, GL_POSITION, {0, 0, 1, 0}, true},
        ParameterCase{"lightPosition(5, 1, 2, 3, 1)", GL_LIGHT5, GL_POSITION, {1, 2, 3, 1}, false},
        ParameterCase{"lightAmbient(2, 0.1, 0.1, 0.1, 1)", GL_LIGHT2, GL_AMBIENT, {0.1f, 0.1f, 0.1f, 1}, false},
        ParameterCase{"lightDiffuse(3, 1, 0, 0)", GL_LIGHT3, GL_DIFFUSE, {1, 0, 0, 0}, true},
        ParameterCase{"lightDiffuse(9, 0.5, '0.25', 0, 1, 99)", GL_LIGHT0, GL_DIFFUSE, {0.5f, 0.25f, 0, 1}, false},
        ParameterCase{
            "lightSpotDirection(-1, 0.5, -1, 0.25, 0)", GL_LIGHT0, GL_SPOT_DIRECTION, {0.5f, -1, 0.25f, 0}, false},
        ParameterCase{"lightAmbient(4)", GL_LIGHT4, GL_AMBIENT, {0, 0, 0, 0}, true}));

struct FogCase {
  const char* script;
  bool fogOn;
  GLint mode;
  GLint hint;
};

std::ostream& operator<<(std::ostream& out, const FogCase& c) { return out << c.script; }

class FogMode : public Scene, public ::testing::WithParamInterface<FogCase> {};

TEST_P(FogMode, LeavesTheSwitchModeAndHint) {
  runLua(GetParam().script);
  EXPECT_EQ(glIsEnabled(GL_FOG) == GL_TRUE, GetParam().fogOn);
  GLint mode = 0;
  GLint hint = 0;
  glGetIntegerv(GL_FOG_MODE, &mode);
  glGetIntegerv(GL_FOG_HINT, &hint);
  EXPECT_EQ(mode, GetParam().mode);
  EXPECT_EQ(hint, GetParam().hint);
}

// GL_EXP and GL_DONT_CARE are OpenGL's initial values, so the first two rows show that mode 0 only
// switches fog off. Mode 4 switches it on with the mode last set: GL_EXP at first, GL_EXP2 after
// fogMode(3). An out-of-range number leaves everything alone; 4294967297 cut to 32 bits would be 1
// and select GL_LINEAR.
INSTANTIATE_TEST_SUITE_P(Modes, FogMode,
                         ::testing::Values(FogCase{"fogMode(0)", false, GL_EXP, GL_DONT_CARE},
                                           FogCase{"fogMode()", false, GL_EXP, GL_DONT_CARE},
                                           FogCase{"fogMode(1)", true, GL_LINEAR, GL_NICEST},
                                           FogCase{"fogMode(2)", true, GL_EXP, GL_NICEST},
                                           FogCase{"fogMode(3)", true, GL_EXP2, GL_NICEST},
                                           FogCase{"fogMode(4)", true, GL_EXP, GL_NICEST},
                                           FogCase{"fogMode(2.9)", true, GL_EXP, GL_NICEST},
                                           FogCase{"fogMode(3) fogMode(-1)", true, GL_EXP2, GL_NICEST},
                                           FogCase{"fogMode(3) fogMode(4294967297)", true, GL_EXP2, GL_NICEST},
                                           FogCase{"fogMode(1) fogMode(0)", false, GL_LINEAR, GL_NICEST},
                                           FogCase{"fogMode(3) fogMode(0) fogMode(4)", true, GL_EXP2, GL_NICEST}));

TEST_F(Scene, FogParametersAreStoredWithoutSwitchingFogOn) {
  runLua("fogDensity(0.3) fogStartEnd(10, 50) fogColor(0.5, 0.5, 0.5) fogDensity(-1)");
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  GLfloat density = 0, start = 0, end = 0;
  std::array<GLfloat, 4> color{-1, -1, -1, -1};
  glGetFloatv(GL_FOG_DENSITY, &density);
  glGetFloatv(GL_FOG_START, &start);
  glGetFloatv(GL_FOG_END, &end);
  glGetFloatv(GL_FOG_COLOR, color.data());
  EXPECT_FLOAT_EQ(density, 0.3f);  // the negative density was refused
  EXPECT_FLOAT_EQ(start, 10);
  EXPECT_FLOAT_EQ(end, 50);
  // A colour given with three numbers gets alpha 0. Exact comparison works because 0.5 and 0 have
  // exact float values.
  EXPECT_EQ(color, (std::array<GLfloat, 4>{0.5f, 0.5f, 0.5f, 0}));
  // Clears the error left by the negative density.
  glGetError();
}

// Linear fog from 10 to 50 with the camera's eye at z = 60: the fog follows
// |z| of the drawing coordinates, not the distance from the eye.
TEST_F(Scene, LinearFogFadesBetweenStartAndEndInDrawingCoordinates) {
  runLua("perspective(60, 1.3, 1, 500) camera(0, 0, 60, 0, 0, 0, 0, 1, 0)");
  runLua("fogMode(1) fogStartEnd(10, 50) fogColor(1, 1, 1, 1)");
  // A black square around the z axis on a red background; returns the centre.
  auto blackSquareAt = [](float z) {
    // On red, a square that was not drawn reads as 255, 0, 0 and fails one of the two channel
    // checks at every depth below.
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Renderer& renderer = vorami_renderer();
    const float black[4] = {0, 0, 0, 1};
    renderer.setColor(black);
    renderer.beginPrimitive(Primitive::Quads);
    renderer.vertex(-1, -1, z);
    renderer.vertex(1, -1, z);
    renderer.vertex(1, 1, z);
    renderer.vertex(-1, 1, z);
    renderer.endPrimitive();
    return readPixel(320, 240);
  };
  struct Depth {
    float z;
    int grey;
  };
  // The black share is (50 - |z|) / 40, held to 0..1, and white fills the rest: z = -30 gives 0.5
  // and grey 128, z = 20 gives 0.75 and grey 64. Measured from the eye, z = -30 would be 90 away
  // and fully white.
  for (Depth depth : {Depth{0, 0}, Depth{-10, 0}, Depth{-30, 128}, Depth{20, 64}, Depth{-50, 255}, Depth{-80, 255}}) {
    const auto pixel = blackSquareAt(depth.z);
    EXPECT_NEAR(pixel[0], depth.grey, 4) << "z = " << depth.z;
    EXPECT_NEAR(pixel[1], depth.grey, 4) << "z = " << depth.z;
  }
  runLua("fogMode(0)");
  // The same square was white with fog on, so fogMode(0) really takes the fog out of the drawing.
  EXPECT_EQ(blackSquareAt(-80)[1], 0);
}

}  // namespace
