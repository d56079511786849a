/*
 * Checks how applyModelVoicing turns requested settings into the ones a model plays. A table row
 * pairs a callable that edits default settings with one that inspects the voiced result, so a row
 * states only its change and the outcome. One parameterised body runs the two around the voicing
 * call at the row's rate. A separate test voices two requests and compares the results with each
 * other.
 */
#include "plugins/vz/dsp/ModelVoicing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace jx::vz
{
namespace
{
// NaN compares false with everything, so a plain range check can let it through; the last table
// row feeds it to drive, supply, a Q and a gain.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct VoicingCase
{
    // Becomes the test's name through the generator below, so it must be unique in the table and
    // hold only letters, digits and underscores.
    const char* label;
    double rate;
    // Edits default settings in place; whatever a row leaves alone keeps its default, and some
    // expectations rest on that.
    std::function<void (VersatileEqSettings&)> request;
    std::function<void (const VersatileEqSettings&)> expect;
};

class ModelVoicing : public ::testing::TestWithParam<VoicingCase> {};

TEST_P (ModelVoicing, ReshapesTheSettingsAsTheModelDoes)
{
    const auto& c = GetParam();
    VersatileEqSettings s;
    c.request (s);
    c.expect (applyModelVoicing (s, c.rate));
}

// Expected values are worked by hand. In the first row a request of 7.5 comes out as 6, and Q
// follows the snapped gain, not the request: 0.65 + 0.105 * 6 = 1.28.
const VoicingCase voicingCases[] = {
    { "discreteGainBetweenStepsTakesTheLower", 48000.0,
      [] (auto& s) { s.model = 3; s.bands[1].gain = 7.5f; },
      [] (const auto& v) { EXPECT_EQ (v.bands[1].gain, 6.0f); EXPECT_NEAR (v.bands[1].q, 0.65 + 0.105 * 6.0, 1e-6); } },
    { "discreteLowBandSnapsToItsTable", 48000.0,
      [] (auto& s) { s.model = 3; s.bands[0].frequency = 45.0f; },
      [] (const auto& v) { EXPECT_EQ (v.bands[0].frequency, 40.0f); EXPECT_EQ (v.bands[0].type, BandType::LowShelf); } },
    { "discreteHighBandIsLimitedThenSnapped", 44100.0,
      [] (auto& s) { s.model = 3; s.bands[3].frequency = 22000.0f; },
      [] (const auto& v) { EXPECT_EQ (v.bands[3].frequency, 20000.0f); } },
    { "discreteHasNoPassFilters", 48000.0,
      [] (auto& s) { s.model = 3; s.highPass.on = s.lowPass.on = true; },
      [] (const auto& v) { EXPECT_FALSE (v.highPass.on); EXPECT_FALSE (v.lowPass.on); } },
    { "inductorDropsBandThreeAndPinsTheHighShelf", 48000.0,
      [] (auto& s) { s.model = 4; s.bands[3].frequency = 3000.0f; s.lowPass.on = s.highPass.on = true; s.highPass.frequency = 100.0f; },
      [] (const auto& v) {
          EXPECT_FALSE (v.bands[2].on);
          EXPECT_EQ (v.bands[2].type, BandType::None);
          EXPECT_EQ (v.bands[3].frequency, 12000.0f);
          EXPECT_FALSE (v.lowPass.on);
          EXPECT_TRUE (v.highPass.on);
          EXPECT_EQ (v.highPass.frequency, 80.0f);
          // The row requests no slope, so 18 has to come out of the voicing with just the switch
          // and frequency set.
          EXPECT_EQ (v.highPass.slope, 18);
      } },
    { "inductorLimitsItsShelfGains", 48000.0,
      [] (auto& s) { s.model = 4; s.bands[0].gain = 20.0f; s.bands[1].gain = -20.0f; },
      [] (const auto& v) { EXPECT_EQ (v.bands[0].gain, 16.0f); EXPECT_EQ (v.bands[1].gain, -18.0f); } },
    { "consoleSwapsShapesItLacks", 48000.0,
      [] (auto& s) { s.model = 1; s.bands[0].type = BandType::Notch; s.bands[3].type = BandType::Notch; s.bands[1].type = BandType::LowShelf; },
      [] (const auto& v) {
          EXPECT_EQ (v.bands[0].type, BandType::LowShelf);
          EXPECT_EQ (v.bands[3].type, BandType::HighShelf);
          // The replacement depends on the band's place: a shelf on a middle band becomes a bell,
          // while a notch on an outer band becomes that end's shelf.
          EXPECT_EQ (v.bands[1].type, BandType::Bell);
          EXPECT_EQ (v.bands[0].q, 1.3f);
      } },
    { "consoleGGrowsTheMidQWithGain", 48000.0,
      [] (auto& s) { s.model = 2; s.bands[1].gain = 18.0f; s.bands[1].q = 2.0f; },
      [] (const auto& v) { EXPECT_NEAR (v.bands[1].q, 3.5, 1e-6); EXPECT_EQ (v.bands[1].baseQ, 2.0f); EXPECT_EQ (v.bands[0].q, 0.8f); } },
    { "precisionKeepsNotchAndQButNoDynamicNotch", 48000.0,
      [] (auto& s) { s.bands[2].type = BandType::Notch; s.bands[2].q = 10.0f; s.bands[2].dynamic = true; s.highPass.slope = 24; },
      [] (const auto& v) {
          EXPECT_EQ (v.bands[2].type, BandType::Notch);
          EXPECT_EQ (v.bands[2].q, 10.0f);
          // Notch and dynamic were both requested; the shape wins and the dynamic flag is dropped.
          EXPECT_FALSE (v.bands[2].dynamic);
          EXPECT_EQ (v.highPass.slope, 24);
      } },
    { "brokenValuesAreReplaced", 48000.0,
      [] (auto& s) { s.drive = nan; s.supply = nan; s.bands[0].frequency = 0.0f; s.bands[1].q = nan; s.bands[2].gain = nan; },
      [] (const auto& v) {
          EXPECT_EQ (v.drive, 0.5f);
          EXPECT_EQ (v.supply, 1.0f);
          // Zero is finite, unlike the NaNs in this row, yet it must not reach the filter design
          // as a frequency either.
          EXPECT_EQ (v.bands[0].frequency, 5.0f);
          EXPECT_NEAR (v.bands[1].q, 0.70710678, 1e-6);
          EXPECT_EQ (v.bands[2].gain, 0.0f);
      } },
};

INSTANTIATE_TEST_SUITE_P (Models, ModelVoicing, ::testing::ValuesIn (voicingCases),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (ModelVoicingRequests, TwoRequestsThatSnapToOneStepVoiceTheSame)
{
    VersatileEqSettings a, b;
    a.model = b.model = 3;
    a.bands[1].gain = 5.4f;
    b.bands[1].gain = 6.4f;
    // Snapping goes to a near step, not always down: 5.4 rises to 6 and 6.4 falls to 6, so the
    // voiced settings must be equal although the requests differ.
    EXPECT_TRUE (applyModelVoicing (a, 48000.0).sameAs (applyModelVoicing (b, 48000.0)));
}
} // namespace
} // namespace jx::vz
