// The smoothing of the raw spectrum into the one scripts see and the table getSoundFFT
// hands to the script.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "engine_session.h"
#include "music/fft_data.h"
#include "script/script_host.h"

namespace {

using Raw = std::array<float, SPECTRUM_BANDS>;

Raw rawWith(std::vector<std::pair<int, float>> bins, float others = 0.0f) {
  Raw raw;
  raw.fill(others);
  for (auto [bin, value] : bins) raw[bin] = value;
  return raw;
}

const float* smoothed() { return vorami_spectrumState().bands; }

struct Expected {
  int bin;
  double value;
};

struct BlendCase {
  const char* name;
  Raw raw;
  int calls;
  std::vector<Expected> expected;
};

TEST(SpectrumBlend, MatchesWorkedFigures) {
  const BlendCase cases[] = {
      {"constant part alone", rawWith({{0, 0.25f}}), 1, {{1, 0.148544}, {3, 0.223107}, {511, 0.297087}}},
      {"constant part, second call", rawWith({{0, 0.25f}}), 2, {{1, 0.252524}, {511, 0.505049}}},
      // min -51.1 at bin 0, max 255.5 at bin 511: they normalise to 0 and 1.
      {"every bin 0.1", rawWith({}, 0.1f), 1, {{511, 0.3}}},
      // Bin 100 is the largest weighted bin (about 249.2327).
      {"one strong bin", rawWith({{0, 0.25f}, {100, 0.5f}}), 1, {{100, 0.3}, {511, 0.3 * 0.338212}}},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.name);
    vorami_resetSpectrumState();
    for (int call = 0; call < c.calls; ++call) vorami_blendSpectrum(c.raw.data());
    EXPECT_EQ(smoothed()[0], 0.0f);
    for (const Expected& e : c.expected) EXPECT_NEAR(smoothed()[e.bin], e.value, 1e-6) << "bin " << e.bin;
  }
}

TEST(SpectrumBlend, TopBinGetsExactlyTheBlendShare) {
  // A bin that normalises to exactly 1 gains 0.3f, the float nearest 0.3.
  vorami_resetSpectrumState();
  Raw raw = rawWith({{0, 0.25f}, {100, 0.5f}});
  vorami_blendSpectrum(raw.data());
  EXPECT_EQ(smoothed()[100], 0.3f);
  vorami_blendSpectrum(raw.data());
  EXPECT_EQ(smoothed()[100], 0.3f * 0.7f + 0.3f);
}

TEST(SpectrumBlend, EqualRawBinsRiseWithTheBinNumber) {
  vorami_resetSpectrumState();
  Raw raw = rawWith({}, 0.1f);
  vorami_blendSpectrum(raw.data());
  for (int i = 1; i < SPECTRUM_BANDS; ++i) ASSERT_GT(smoothed()[i], smoothed()[i - 1]) << "bin " << i;
}

TEST(SpectrumBlend, ZeroConstantPartLeavesEverythingAsItWas) {
  vorami_resetSpectrumState();
  Raw first = rawWith({{0, 0.25f}, {100, 0.5f}});
  vorami_blendSpectrum(first.data());
  std::array<float, SPECTRUM_BANDS> before;
  std::copy(smoothed(), smoothed() + SPECTRUM_BANDS, before.begin());

  // Only bin 0 decides: loud higher bins do not get through without it.
  for (const Raw& raw : {rawWith({}), rawWith({{5, 1.0f}, {300, 0.7f}})}) {
    vorami_blendSpectrum(raw.data());
    for (int i = 0; i < SPECTRUM_BANDS; ++i) ASSERT_EQ(smoothed()[i], before[i]) << "bin " << i;
  }
}

TEST(SpectrumBlend, StaysWithinUnitRangeForAnySpectrum) {
  vorami_resetSpectrumState();
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (int call = 0; call < 400; ++call) {
    Raw raw;
    // Alternate random, saturated and barely audible spectra.
    for (float& bin : raw) bin = call % 3 == 0 ? next() : call % 3 == 1 ? 1.0f : next() * 1e-6f;
    vorami_blendSpectrum(raw.data());
    ASSERT_EQ(smoothed()[0], 0.0f);
    for (int i = 0; i < SPECTRUM_BANDS; ++i) {
      ASSERT_GE(smoothed()[i], 0.0f) << "call " << call << " bin " << i;
      ASSERT_LE(smoothed()[i], 1.0f) << "call " << call << " bin " << i;
    }
  }
}

class GetSoundFFT : public ::testing::Test {
 protected:
  void SetUp() override { startEngine(); }
  void TearDown() override { stopEngine(); }
};

TEST_F(GetSoundFFT, StartsWithFiveHundredTwelveZeros) {
  runLua("t = getSoundFFT()");
  EXPECT_EQ(evalNumber("#t"), 512);
  // No keys besides 1..512, and every value is 0.
  runLua("n, nonzero = 0, 0 for k, v in pairs(t) do n = n + 1 if v ~= 0 then nonzero = nonzero + 1 end end");
  EXPECT_EQ(evalNumber("n"), 512);
  EXPECT_EQ(evalNumber("nonzero"), 0);
}

TEST_F(GetSoundFFT, HandsOutTheSmoothedValuesInANewTableEachCall) {
  Raw raw = rawWith({{0, 0.25f}, {100, 0.5f}});
  vorami_blendSpectrum(raw.data());
  // Nothing plays, so the kit's spectrum is silent and the values stay frozen
  // however often the script asks, extra arguments ignored.
  runLua("a = getSoundFFT() b = getSoundFFT(1, 'x', {})");
  EXPECT_EQ(evalNumber("a == b and 1 or 0"), 0);
  for (const char* table : {"a", "b"}) {
    lua_getglobal(vorami_scriptHost.lua, table);
    for (int k = 1; k <= SPECTRUM_BANDS; ++k) {
      lua_rawgeti(vorami_scriptHost.lua, -1, k);
      ASSERT_EQ(lua_tonumber(vorami_scriptHost.lua, -1), static_cast<double>(smoothed()[k - 1]))
          << table << "[" << k << "]";
      lua_pop(vorami_scriptHost.lua, 1);
    }
    lua_pop(vorami_scriptHost.lua, 1);
  }
  EXPECT_EQ(evalNumber("a[1]"), 0);
  EXPECT_NEAR(evalNumber("a[101]"), 0.3, 1e-7);
}

}  // namespace
