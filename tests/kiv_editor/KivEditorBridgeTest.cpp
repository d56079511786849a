/*
 * Covers two helpers of the editor: applying factory presets to a real processor and computing a
 * response curve. Preset tests move parameters, apply a preset by index and read the values back.
 * Curve tests fill an array of inputs by position, pass it to update() and read alternating
 * frequency and level numbers from the result. A curve object remembers its last inputs, so
 * update() returns nothing when they are unchanged and not forced, and each test begins with a new
 * one.
 */
#include "plugins/kiv/editor/JxKivAudioProcessorEditor.h"
#include "plugins/kiv/editor/KivResponseCurve.h"
#include "plugins/kiv/processor/JxKivAudioProcessor.h"
#include "tests/support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace jx;
using namespace jx::kiv;

namespace
{
struct PresetHost
{
    float get (const char* id) { return host.get (id); }
    void apply (int index)
    {
        applyFactoryPreset (*processor, processor->getParameterTree(), JxKivAudioProcessorEditor::factoryPresets(), index,
                            defaultPresetKeepList());
    }

    // Declared first so that JUCE is running before the processor is created and until it is
    // destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<JxKivAudioProcessor> processor = std::make_unique<JxKivAudioProcessor>();
    test::ProcessorHarness host { *processor };
};

// Inputs of a neutral curve: bank defaults, both sections in, 0 dB trims, no mod, 600R.
KivResponseCurve::Inputs neutralInputs()
{
    // The tests change these by position: 0 is the low boost, 10 the dip, 14 and 15 switch the
    // sections in, 16 and 17 are the trims in dB. A new order in Inputs would need new indices
    // there.
    return { 0, 0, 2, 0, 5, 4, 0, 1, 0, 1, 0, 4, 0, 2, 1, 1, 0, 0, 0, 0 };
}

double levelAt (const juce::Array<juce::var>& points, double hz)
{
    // The nearest point of the curve.
    int best = 0;
    // Points are frequency and level pairs, so 192 values hold 96 points. Distance is measured on
    // a log scale: 30 Hz and 120 Hz are equally far from 60 Hz.
    for (int i = 0; i < points.size() / 2; ++i)
        if (std::abs (std::log ((double) points[2 * i] / hz)) < std::abs (std::log ((double) points[2 * best] / hz)))
            best = i;
    return points[2 * best + 1];
}
} // namespace

TEST (KivPresets, NineNamedPresetsThatOnlyNameBankAParameters)
{
    PresetHost h;
    const auto& presets = JxKivAudioProcessorEditor::factoryPresets();
    ASSERT_EQ (presets.size(), 9u);
    EXPECT_EQ (presets[0].name, "Flat (Default)");
    EXPECT_EQ (presets[8].name, "Furnace Drive (Demo)");

    for (const auto& preset : presets)
        for (const auto& [id, value] : preset.values)
        {
            auto* parameter = h.host.parameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            EXPECT_FALSE (parameter->getName (64).endsWith ("(B)")) << id;
            // A value outside the parameter's range or between its steps would come back changed
            // from this round trip.
            EXPECT_NEAR (parameter->convertFrom0to1 (parameter->convertTo0to1 (value)), value, 1.0e-4) << preset.name << " " << id;
        }
}

TEST (KivPresets, APresetResetsBankBAndTheModeAndKeepsFrameCalAndPower)
{
    PresetHost h;
    const std::pair<const char*, float> moved[] = { { "chassis", 3.0f }, { "cal", 2.0f }, { "power", 0.0f },
                                                    { "channelmode", 2.0f }, { "bank", 1.0f }, { "eqplowboostb", 7.0f },
                                                    { "meqdipfreqb", 9.0f }, { "pair", 0.5f }, { "unit", 4.0f },
                                                    { "drive", 6.0f }, { "input", -3.0f }, { "delta", 1.0f } };
    for (const auto& [id, value] : moved)
        h.host.set (id, value);

    h.apply (2);

    for (const auto& [id, value] : moved)
    {
        const bool kept = juce::StringArray { "chassis", "cal", "power" }.contains (id);
        const auto* parameter = h.host.parameter (id);
        // getDefaultValue() is normalised to 0..1, while the test compares plain values.
        const float expected = kept ? value : parameter->convertFrom0to1 (parameter->getDefaultValue());
        EXPECT_NEAR (h.get (id), expected, 1.0e-4) << id;
    }
    // Shows that the preset's own values were applied on top of the reset.
    EXPECT_NEAR (h.get ("eqphiboost"), 5.0f, 1.0e-4);
    EXPECT_EQ (h.get ("eqphifreq"), 5.0f);
}

TEST (KivPresets, AnIndexOutOfRangeChangesNothing)
{
    PresetHost h;
    h.host.set ("eqplowboost", 4.0f);
    h.host.set ("channelmode", 1.0f);
    // With nine presets, 9 is the first index past the end. channelmode staying at 1 shows that
    // the reset is skipped too.
    for (int index : { -1, 9, 1000 })
    {
        h.apply (index);
        EXPECT_EQ (h.get ("eqplowboost"), 4.0f) << index;
        EXPECT_EQ (h.get ("channelmode"), 1.0f) << index;
    }
}

//==============================================================================
TEST (KivCurve, NinetySixPointsFrom15HzTo24kHzFlatForANeutralBank)
{
    KivResponseCurve curve;
    const auto points = curve.update (neutralInputs(), true);
    ASSERT_TRUE (points.has_value());
    // 96 pairs, so index 190 holds the last frequency.
    ASSERT_EQ (points->size(), 192);
    EXPECT_NEAR ((double) (*points)[0], 15.0, 1.0e-9);
    EXPECT_NEAR ((double) (*points)[190], 24000.0, 1.0e-6);
    for (int i = 0; i < 96; ++i)
        EXPECT_NEAR ((double) (*points)[2 * i + 1], 0.0, 0.02) << (double) (*points)[2 * i];
}

TEST (KivCurve, BothSectionsOutGiveAFlatLineAtTheTrims)
{
    KivResponseCurve curve;
    auto in = neutralInputs();
    in[0] = 10.0f;   // a full low boost, not heard with the section out
    in[14] = 0.0f;
    in[15] = 0.0f;
    // The trims add in dB: -6.0 + 2.5 = -3.5 at every point.
    in[16] = -6.0f;
    in[17] = 2.5f;
    const auto points = curve.update (in, false);
    ASSERT_TRUE (points.has_value());
    for (int i = 0; i < 96; ++i)
        EXPECT_NEAR ((double) (*points)[2 * i + 1], -3.5, 1.0e-9);
}

TEST (KivCurve, FollowsTheControlsOfTheBankOnView)
{
    KivResponseCurve curve;
    auto in = neutralInputs();
    in[0] = 10.0f;   // low boost full at 60 Hz
    const auto boosted = curve.update (in, false);
    ASSERT_TRUE (boosted.has_value());
    EXPECT_NEAR (levelAt (*boosted, 60.0), 13.3, 0.6);

    in = neutralInputs();
    in[10] = 10.0f;   // a full dip at 1 kHz
    // The inputs differ from those of the previous call, so this returns a curve without being
    // forced.
    const auto dipped = curve.update (in, false);
    ASSERT_TRUE (dipped.has_value());
    EXPECT_NEAR (levelAt (*dipped, 1000.0), -11.5, 0.6);
}

TEST (KivCurve, SendsOnlyWhenAnInputChangedOrWhenForced)
{
    KivResponseCurve curve;
    auto in = neutralInputs();
    EXPECT_TRUE (curve.update (in, false).has_value());   // differs from the zeroed snapshot
    EXPECT_FALSE (curve.update (in, false).has_value());
    EXPECT_TRUE (curve.update (in, true).has_value());

    in[19] = 1.0f;
    EXPECT_TRUE (curve.update (in, false).has_value());

    in[4] = std::numeric_limits<float>::quiet_NaN();   // never equal to itself: always a change
    const auto withNaN = curve.update (in, false);
    ASSERT_TRUE (withNaN.has_value());
    EXPECT_TRUE (curve.update (in, false).has_value());
    // The bad input may trigger a new curve but must not show up in it.
    for (const auto& v : *withNaN)
        EXPECT_TRUE (std::isfinite ((double) v));
}
