// The renderer: every way the drawing and view topics reach the GPU, in one interface.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The kinds of primitive the topics draw.
enum class Primitive { Points, Lines, LineStrip, LineLoop, Triangles, TriangleStrip, Quads, QuadStrip, Polygon };

// A vertex's position, and its other attributes in an array of their own, so
// a draw whose attributes are all alike reads the positions alone.
struct VertexPosition {
  float xyz[3];
};

struct VertexAttributes {
  float color[4];
  float texCoord[4];
  float normal[3];
};

// Which attributes a run takes from the arrays; the others are those of one
// vertex for the whole run.
struct VaryingAttributes {
  bool color;
  bool texCoord;
  bool normal;
};

// The vertices first .. first + count - 1 drawn as one primitive, the
// attributes that do not vary being those of vertex `valuesFrom`. Strips,
// loops and polygons start afresh with every run (their stipple as well);
// the pieces of points, lines, triangles and quads are independent anyway.
struct VertexRun {
  Primitive primitive;
  int32_t first;
  int32_t count;
  VaryingAttributes varying;
  int32_t valuesFrom;
};

// Runs over one pair of vertex arrays, drawn in their order.
struct VertexRuns {
  const VertexPosition* positions;
  const VertexAttributes* attributes;
  const VertexRun* runs;
  size_t runCount;
};

// The two matrices every vertex goes through: the modelview into the eye's
// space, then the projection; each is the top of a stack of its own.
enum class MatrixStack { Projection, Modelview };

enum class Shading { Flat, Smooth };

// What a light's four values set: where it is (w 0 for a light from a
// direction), its ambient and diffuse colours, and where a spot points.
enum class LightParameter { Position, Ambient, Diffuse, SpotDirection };

// How fog thickens with the distance z from the eye: linearly from its start
// to its end, as exp(-density * z), or as exp(-(density * z)^2).
enum class FogFormula { Linear, Exponential, SquaredExponential };

enum class BlendEquation { Add, Subtract };
enum class BlendFactor { Zero, One, SourceAlpha, OneMinusSourceAlpha, SourceColor, OneMinusDestinationColor };

// The colour written: equation(source factor * new, destination factor * old).
struct Blend {
  BlendEquation equation;
  BlendFactor source;
  BlendFactor destination;
};

// What the topics ask of the GPU. The topics keep their own state and hand
// the renderer what to draw with; the renderer keeps whatever the GPU needs
// besides. Every call acts on the window's context, so none comes before the
// window exists.
class Renderer {
 public:
  Renderer() = default;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  virtual ~Renderer() = default;

  // Draws the runs; afterwards the current attributes are undefined until set.
  virtual void drawRuns(const VertexRuns& runs) = 0;
  // Has the GPU start on what is drawn so far, while the frame's drawing
  // goes on.
  virtual void submitDrawing() = 0;

  // One primitive of vertices given one by one, each with the current
  // attributes; only attributes may be set between the begin and the end.
  virtual void beginPrimitive(Primitive primitive) = 0;
  virtual void vertex(double x, double y, double z) = 0;
  virtual void endPrimitive() = 0;

  // The current attributes, which the next vertex takes.
  virtual void setColor(const float color[4]) = 0;
  virtual void setTexCoord(const float texCoord[4]) = 0;
  virtual void setNormal(const float normal[3]) = 0;
  virtual void currentAttributes(VertexAttributes& attributes) = 0;

  // How a primitive's colour spreads between its vertices, and how wide
  // lines and points are drawn.
  virtual void setShading(Shading shading) = 0;
  virtual void setLineWidth(float width) = 0;
  virtual void setPointSize(float size) = 0;
  // Lines drawn dashed: each bit of `pattern`, from the lowest, `factor`
  // pixels long (the factor clamped to 1 .. 256); off draws them whole again.
  virtual void setStipple(uint16_t factor, uint16_t pattern) = 0;
  virtual void stippleOff() = 0;
  virtual void setBlend(const Blend& blend) = 0;
  virtual void blendOff() = 0;
  // The style of a new window: white, flat shading, lines and points 1 wide,
  // no stipple (its pattern whole), no blending (its function replacing), the
  // clear colour transparent black.
  virtual void resetStyle() = 0;

  // The matrix stacks. A push copies the top, a pop drops it; the multiplies
  // multiply the top by a box, a perspective of `fov` degrees up and down or
  // a camera at eye looking at a centre with an up vector, as OpenGL's
  // glOrtho, gluPerspective and gluLookAt do. Matrices are column-major.
  virtual void pushMatrix(MatrixStack stack) = 0;
  virtual void popMatrix(MatrixStack stack) = 0;
  virtual void loadIdentity(MatrixStack stack) = 0;
  // Pops the stack down to its last matrix, and makes that the identity.
  virtual void emptyMatrixStack(MatrixStack stack) = 0;
  virtual void multiplyOrtho(MatrixStack stack, double left, double right, double bottom, double top, double zNear,
                             double zFar) = 0;
  virtual void multiplyPerspective(MatrixStack stack, double fov, double aspect, double zNear, double zFar) = 0;
  virtual void multiplyLookAt(MatrixStack stack, const double eyeCentreUp[9]) = 0;
  virtual void readMatrix(MatrixStack stack, float matrix[16]) = 0;
  virtual void loadMatrix(MatrixStack stack, const float matrix[16]) = 0;
  virtual void multiplyScale(MatrixStack stack, float x, float y, float z) = 0;
  virtual void multiplyTranslate(MatrixStack stack, float x, float y, float z) = 0;
  // Where the projection's unit box lands in the window, in pixels from its
  // lower left corner.
  virtual void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  // Whether a fragment behind what is drawn already there is dropped.
  virtual void setDepthTest(bool on) = 0;

  // Textures: pixels of 1 to 4 channels (grey, grey and alpha, RGB, RGBA),
  // rows from the top as image files hold them, tightly packed, made into a
  // texture the right way up (the first row at t = 1) with its smaller levels
  // and its name returned (0 when it cannot be made); while
  // one is in use, primitives take their colour from it at their texture
  // coordinates; off, from their colours alone.
  virtual unsigned int createTexture(const unsigned char* pixels, int32_t width, int32_t height, int32_t channels) = 0;
  // Deletes the textures; none is in use afterwards, and texturing is off.
  virtual void deleteTextures(const unsigned int* textures, size_t count) = 0;
  virtual void useTexture(unsigned int texture) = 0;
  virtual void textureOff() = 0;

  // The eight lights (0 to 7), lighting as a whole, and fog. A position and a
  // spot direction go through the modelview matrix in force when set.
  virtual void setLighting(bool on) = 0;
  virtual void setLightOn(unsigned int light, bool on) = 0;
  virtual void setLight(unsigned int light, LightParameter parameter, const float values[4]) = 0;
  // Fog on, computed as exactly as the GPU can, or off.
  virtual void setFog(bool on) = 0;
  virtual void setFogFormula(FogFormula formula) = 0;
  virtual void setFogDensity(float density) = 0;
  virtual void setFogRange(float start, float end) = 0;
  virtual void setFogColor(const float color[4]) = 0;
  // The lights and fog of a new window: all off, light 0 white and the others
  // black, each at (0, 0, 1, 0) looking down -z in the eye's space whatever the
  // modelview, the fog exponential of density 1 from 0 to 1, transparent black.
  virtual void resetLightsFog() = 0;

  // A window has just been made with its context, or made again at a new
  // size: in a new context the GPU's state is OpenGL's initial one, which a
  // renderer that keeps state of its own takes up again.
  virtual void windowMade(int32_t width, int32_t height) = 0;

  // Fills the colour buffer, and the depth buffer with the farthest depth
  // when `depthToo`; the colour stays the one the next clear would use.
  virtual void clear(const float color[4], bool depthToo) = 0;
  // Shows the back buffer.
  virtual void swapBuffers() = 0;
};

// The renderers there are: OpenGL's fixed-function pipeline, and one of our
// own on shaders, which needs only what OpenGL 3.3 core, OpenGL ES 3.0 and
// WebGL 2 share. A build without the fixed one has only the shaders.
enum class RendererKind { Fixed, Shaders };

// The kind named "fixed" or "shaders"; false for any other name, or for a
// kind this build leaves out.
bool vorami_rendererKindNamed(const std::string& name, RendererKind& kind);
// The names vorami_rendererKindNamed takes, as a phrase: "fixed and shaders".
const char* vorami_rendererNames();
// Chooses the renderer, before the window exists; without a choice it is
// the fixed one where the build has it.
void vorami_chooseRenderer(RendererKind kind);

// The renderer the engine draws with: the one chosen.
Renderer& vorami_renderer();

// Shows the back buffer once drawing still held back has reached it and the
// swap watcher has read it; does nothing before the window exists.
void vorami_swapWindow();
