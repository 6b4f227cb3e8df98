// The GLSL of the shader renderer: the fixed pipeline as the engine uses it.
#include "render/shaders/shader_sources.h"

namespace {

#ifdef __EMSCRIPTEN__
// Assembles the GLSL text of the shader renderer's two stages from two fixed bodies and a set of
// features. Both public functions go through withFeatures, which joins the version line, one
// #define per feature and the body. The #if lines of the body then choose the inputs, outputs and
// steps that remain. The stages of one program need the same features, as the vertex outputs and
// the fragment inputs stand behind the same macros. Nothing is compiled here: a mistake in the
// GLSL shows only when the driver compiles the text.
const char* const kVersion = "#version 300 es\nprecision highp float;\nprecision highp int;\n";
#else
// Desktop GLSL needs no default precision. The line break at the end matters in both variants, as
// the first #define follows directly.
const char* const kVersion = "#version 330 core\n";
#endif

// Lighting is GL's per-vertex formula with the material OpenGL starts with
// (ambient 0.2, diffuse 0.8, no specular or emission, as the engine sets no
// other) under the light model's ambient of 0.2: the vertex colour plays no
// part. Normals are not normalised, as GL_NORMALIZE is off. Fog runs on the
// eye's |z| per vertex, the factor per fragment, as Mesa computes it.
const char* const kVertex = R"(
in vec3 position;
in vec4 color;
in vec4 texCoord;
in vec3 normal;
// Pixels to move the vertex by in the window (the corners of a wide line),
// and the pixels along its line to the vertex for the stipple.
in vec3 lineExtra;

uniform mat4 modelview;
uniform mat4 projectionModelview;
uniform mat3 normalMatrix;
uniform vec2 viewportSize;
uniform float pointSize;
uniform bool lightOn[8];
uniform vec4 lightPosition[8];
uniform vec4 lightAmbient[8];
uniform vec4 lightDiffuse[8];

#if CONSTANT_COLOR
#elif FLAT
flat out vec4 shade;
#else
out vec4 shade;
#endif
// Each output only with the feature that reads it: a software rasteriser
// carries and interpolates every output of every vertex.
#if TEXTURING
out vec4 textureAt;
#endif
#if FOG
out float eyeDistance;
#endif
#if STIPPLED
out float stippleDistance;
#endif

vec4 litColor(vec3 eye) {
  vec3 n = normalMatrix * normal;
  vec3 sum = vec3(0.04);
  for (int i = 0; i < 8; ++i) {
    if (!lightOn[i]) continue;
    vec3 toLight = lightPosition[i].w == 0.0 ? normalize(lightPosition[i].xyz)
                                             : normalize(lightPosition[i].xyz - eye);
    sum += 0.2 * lightAmbient[i].rgb + max(dot(n, toLight), 0.0) * 0.8 * lightDiffuse[i].rgb;
  }
  return vec4(clamp(sum, 0.0, 1.0), 1.0);
}

void main() {
  vec4 clip = projectionModelview * vec4(position, 1.0);
#if WIDE_LINES
  clip.xy += lineExtra.xy * 2.0 / viewportSize * clip.w;
#endif
  gl_Position = clip;
#if POINTS
  gl_PointSize = pointSize;
#endif
#if LIGHTING || FOG
  vec4 eye = modelview * vec4(position, 1.0);
#endif
#if LIGHTING
  shade = litColor(eye.xyz);
#elif !CONSTANT_COLOR
  shade = color;
#endif
#if TEXTURING
  textureAt = texCoord;
#endif
#if FOG
  eyeDistance = abs(eye.z);
#endif
#if STIPPLED
  stippleDistance = lineExtra.z;
#endif
}
)";

// The stipple test comes first, so a discarded fragment skips the rest: with factor 2, distance 35
// gives floor(17.5) = 17, so bit 1 of the pattern decides. In textureWithBorder a point on one
// edge gets 0 + 0.5, half the texel, a corner 0.5 * 0.5 = 0.25, and from half a texel inwards the
// share is 1. Fog mixes rgb alone and keeps alpha; f is 1 for no fog and 0 for full fog, so linear
// fog from 10 to 20 gives 0.5 at distance 15.
const char* const kFragment = R"(
#if CONSTANT_COLOR
uniform vec4 constantColor;
#elif FLAT
flat in vec4 shade;
#else
in vec4 shade;
#endif
#if TEXTURING
in vec4 textureAt;
#endif
#if FOG
in float eyeDistance;
#endif
#if STIPPLED
in float stippleDistance;
#endif

uniform sampler2D image;
uniform int textureMaxLevel;
uniform float stippleFactor;
uniform int stipplePattern;
uniform float fogDensity;
uniform float fogStart;
uniform float fogEnd;
uniform vec4 fogColor;

out vec4 fragment;

// The fixed renderer's textures clamp to a transparent black border: within
// half a texel of an edge the border's share comes in. The sampler clamps to
// the edge texels, so the share of the texels inside is multiplied in, at
// the level (or the two levels) the sampler reads.
vec4 textureWithBorder(vec4 at) {
  vec2 st = clamp(at.xy / at.w, 0.0, 1.0);
  vec2 size = vec2(textureSize(image, 0));
  vec2 texels = st * size;
  float lod = log2(max(length(dFdx(texels)), length(dFdy(texels))));
  lod = clamp(lod, 0.0, float(textureMaxLevel));
  vec2 near = max(size / exp2(floor(lod)), vec2(1.0));
  vec2 far = max(near / 2.0, vec2(1.0));
  vec2 inNear = clamp(min(st, 1.0 - st) * near + 0.5, 0.0, 1.0);
  vec2 inFar = clamp(min(st, 1.0 - st) * far + 0.5, 0.0, 1.0);
  float inside = mix(inNear.x * inNear.y, inFar.x * inFar.y, lod > 0.0 ? fract(lod) : 0.0);
  return texture(image, st) * inside;
}

void main() {
#if STIPPLED
  int bit = int(mod(floor(stippleDistance / stippleFactor), 16.0));
  if (((stipplePattern >> bit) & 1) == 0) discard;
#endif
#if CONSTANT_COLOR
  vec4 colour = constantColor;
#else
  vec4 colour = shade;
#endif
#if TEXTURING
  colour *= textureWithBorder(textureAt);
#endif
#if FOG == 1
  float f = (fogEnd - eyeDistance) / (fogEnd - fogStart);
#elif FOG == 2
  float f = exp(-fogDensity * eyeDistance);
#elif FOG == 3
  float f = exp(-(fogDensity * eyeDistance) * (fogDensity * eyeDistance));
#endif
#if FOG
  colour.rgb = mix(fogColor.rgb, colour.rgb, clamp(f, 0.0, 1.0));
#endif
  fragment = colour;
}
)";

// Features that are off are defined too, as 0: GLSL does not read an unknown name in #if as 0, as
// C does, but rejects it.
std::string withFeatures(const ShaderFeatures& features, const char* body) {
  // GLSL allows only blanks and comments before #version, so this has to stay in front of the
  // defines.
  std::string text = kVersion;
  text += "#define LIGHTING " + std::to_string(int(features.lighting)) + "\n";
  text += "#define FLAT " + std::to_string(int(features.flatShading)) + "\n";
  text += "#define TEXTURING " + std::to_string(int(features.texturing)) + "\n";
  text += "#define STIPPLED " + std::to_string(int(features.stippled)) + "\n";
  text += "#define WIDE_LINES " + std::to_string(int(features.wideLines)) + "\n";
  text += "#define POINTS " + std::to_string(int(features.points)) + "\n";
  // The mode goes in as a number, not a switch. The fragment body declares f for 1, 2 and 3 only
  // but mixes for anything except 0, so another value would not compile.
  text += "#define FOG " + std::to_string(features.fog) + "\n";
  // Both bodies test this before FLAT, so with it there is no shade variable at all. Lighting
  // writes to shade, so the two must not be set together.
  text += "#define CONSTANT_COLOR " + std::to_string(int(features.constantColor)) + "\n";
  // The body goes last, as its #if lines read the macros defined above.
  return text + body;
}

}  // namespace

std::string vorami_vertexShaderSource(const ShaderFeatures& features) { return withFeatures(features, kVertex); }

// The fragment body does not test LIGHTING, WIDE_LINES or POINTS; sets that differ only in these
// give fragment shaders that do the same.
std::string vorami_fragmentShaderSource(const ShaderFeatures& features) { return withFeatures(features, kFragment); }
