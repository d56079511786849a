/*
 * Checks what the editor hands to its page: the measured transfer curve, meter frames, native
 * functions, presets and served resources. The transfer probe keeps state between calls: update()
 * returns a payload when the curve has to be measured and nothing otherwise, and answering
 * getUiState makes the next call measure again. Meter frames work in a similar way, with `last`
 * carried from frame to frame so that one attack capture is sent once.
 */
#include "EditorTestSupport.h"

#include "plugins/ostrel/editor/CurveCompEditor.h"
#include "plugins/ostrel/editor/CurveMeterFrame.h"
#include "plugins/ostrel/editor/CurveNatives.h"
#include "plugins/ostrel/processor/CurveCompProcessor.h"
#include "tests/support/FrameworkEnvironment.h"
#include "tests/support/ProcessorHarness.h"

#include <functional>

using namespace jx;
using namespace jx::ostrel;
using namespace jx::test;

namespace
{
// Runs as a static initialiser, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object; the variable exists just to make the call.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment (new FrameworkEnvironment ("oe"));

CurveSettings curve (int ratio, bool british = false)
{
    CurveSettings s;
    s.ratioIndex = ratio;
    s.british = british;
    return s;
}

double at (const juce::var& payload, const char* key, int index)
{
    // juce::Array gives a void value, read here as 0, for an index past its end. The 0 dB check on
    // "in" at index 30 would then pass on a short array, so the test asserts the sizes first.
    return (double) (*payload[key].getArray())[index];
}
} // namespace

//==============================================================================
struct TransferCase
{
    const char* label;
    CurveSettings settings;
    double ratio;
    double outAtZeroDb;
    double tolerance;
};

class CurveTransfer : public ::testing::TestWithParam<TransferCase> {};

TEST_P (CurveTransfer, MeasuresTheCurveAndReportsItsRatio)
{
    const auto& c = GetParam();
    CurveTransferProbe probe;
    const auto payload = probe.update (c.settings, 1.0f);
    ASSERT_TRUE (payload.has_value());

    ASSERT_EQ ((*payload)["in"].getArray()->size(), CurveTransferProbe::numLevels);
    ASSERT_EQ ((*payload)["out"].getArray()->size(), CurveTransferProbe::numLevels);
    EXPECT_DOUBLE_EQ (at (*payload, "in", 0), -60.0);
    EXPECT_DOUBLE_EQ (at (*payload, "in", 30), 0.0);
    EXPECT_NEAR (at (*payload, "out", 0), -60.0, 0.1) << c.label;   // far below every threshold
    EXPECT_NEAR (at (*payload, "out", 30), c.outAtZeroDb, c.tolerance) << c.label;
    // The tolerance is relative because the ratios run from 1 to 1e9, and no fixed margin suits
    // both ends.
    EXPECT_NEAR ((double) (*payload)["effective"]["ratio"], c.ratio, c.ratio * 1.0e-12) << c.label;
}

// The output at 0 dB follows from threshold and slope: 4:1 leaves 26 / 4 = 6.5 dB above -26, so
// -19.5. British 1:1 would reduce by 0.935 * 26 = 24.3 dB, but the cap holds it at 11; its
// reported ratio of about 15.4 describes the slope, not this output.
INSTANTIATE_TEST_SUITE_P (Curves, CurveTransfer, ::testing::Values (
    TransferCase { "1:1 passes", curve (0), 1.0, 0.0, 0.05 },
    // The detector follows the sine between its peaks, so the peaks overshoot the threshold a little.
    TransferCase { "Nuke holds the threshold", curve (7), 1.0e9, -20.0, 1.0 },
    TransferCase { "British 1:1 is capped", curve (0, true), 1.0 / (1.0 - 0.935), -11.0, 0.5 },
    TransferCase { "4:1", curve (3), 4.0, -26.0 + 26.0 / 4.0, 0.5 }),
    [] (const auto& test) { return "case" + std::to_string (test.index); });

TEST (CurveTransfer, EffectiveTimesFollowTheDialsWithoutUnitTolerances)
{
    auto s = curve (5);
    s.attack = 0.0;
    s.release = 10.0;
    const auto opto = CurveTransferProbe::effectiveValues (s);
    EXPECT_DOUBLE_EQ ((double) opto["attackms"], 2.0);
    EXPECT_NEAR ((double) opto["releases"], 20.0, 1.0e-9);

    s = curve (3, true);
    s.release = 0.0;
    EXPECT_NEAR ((double) CurveTransferProbe::effectiveValues (s)["releases"], 0.05 * 0.28, 1.0e-12);
}

TEST (CurveTransfer, OnlyCurveControlsMeasureAgain)
{
    struct Case
    {
        const char* id;
        float value;
        bool remeasures;
    };
    const std::vector<Case> cases {
        { "audiomode", 2.0f, false }, { "detmode", 3.0f, false }, { "coloron", 0.0f, false },
        { "dist", 2.0f, false }, { "unit", 5.0f, false }, { "pair", 1.0f, false }, { "audiohp", 1.0f, false },
        { "ratio", 7.0f, true }, { "brit", 1.0f, true }, { "attack", 2.0f, true }, { "release", 8.0f, true },
        { "cal", 2.0f, true },
    };

    for (const auto& c : cases)
    {
        // Fresh objects in each case keep one change from hiding another. The first update() takes
        // the starting curve, so the second returns a payload exactly when the changed control
        // matters to it. `cal` is passed beside the settings and read anew at each call.
        CurveCompProcessor processor;
        ProcessorHarness host { processor };
        CurveTransferProbe probe;
        const auto cal = [&] { return processor.values().plain (param ("cal")); };

        ASSERT_TRUE (probe.update (processor.readSettings(), cal()).has_value());
        host.set (c.id, c.value);
        EXPECT_EQ (probe.update (processor.readSettings(), cal()).has_value(), c.remeasures) << c.id;
    }
}

TEST (CurveTransfer, AskingForTheUiStateMeasuresAgain)
{
    ScratchUserData userData;
    CurveCompProcessor processor;
    juce::Component editor;
    EditorContext context { editor, processor, processor.getParameterTree(), "JXOstrel", &CurveCompEditor::factoryPresets };
    CurveTransferProbe probe;
    const auto natives = makeCurveNatives (context, probe);

    EXPECT_EQ (nativeNames (natives), (std::vector<juce::Identifier> { "bringToFront", "applyPreset", "getUiState",
                                                                        "saveUiSettings", "getAbSlots", "saveAbSlots" }));

    ASSERT_TRUE (probe.update (processor.readSettings(), 1.0f).has_value());
    // An empty second answer shows the probe is up to date, so the payload after getUiState must
    // come from that request. A page that asks for its state thus gets the curve even when no
    // control has moved.
    ASSERT_FALSE (probe.update (processor.readSettings(), 1.0f).has_value());

    const auto answer = callNative (natives, "getUiState");
    EXPECT_EQ (answer.completions, 1);
    EXPECT_TRUE (answer.value.hasProperty ("build"));
    EXPECT_TRUE (probe.update (processor.readSettings(), 1.0f).has_value());
}

//==============================================================================
TEST (CurveMeters, AttackScopeIsSentOnlyForANewCapture)
{
    CurveCompProcessor processor;
    ProcessorHarness host { processor };
    host.set ("attack", 0.0f);
    ASSERT_TRUE (host.prepare (48000.0, 256));
    int32_t last = 0;

    const auto quiet = makeCurveMeterFrame (processor, last);
    for (const auto* key : { "gr", "in", "out", "ag", "cell", "dist", "det", "snap", "hits", "rail" })
        EXPECT_TRUE (quiet.hasProperty (key)) << key;
    EXPECT_FALSE (quiet.hasProperty ("atkscope"));

    juce::AudioBuffer<float> click (2, 24000);
    click.clear();
    // After a quarter second of silence a sine of about 306 Hz starts in mid-swing, near 0.55, so
    // the onset is a step and not a gentle rise.
    for (int i = 12000; i < 24000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            click.setSample (ch, i, 0.9f * (float) std::sin (0.04 * i));
    host.process (click);

    const auto captured = makeCurveMeterFrame (processor, last);
    ASSERT_TRUE (captured.hasProperty ("atkscope"));
    EXPECT_EQ (captured["atkscope"].getArray()->size(), 144);
    EXPECT_NEAR ((double) captured["atkspan"], 12.0, 0.1);
    EXPECT_EQ ((int) captured["hits"], 1);
    // No audio has run since the previous frame, so the same capture must not go out again.
    EXPECT_FALSE (makeCurveMeterFrame (processor, last).hasProperty ("atkscope"));
}

//==============================================================================
TEST (CurvePresets, ElevenPresetsNamingOnlyRealParametersWithinRange)
{
    CurveCompProcessor processor;
    const auto& presets = CurveCompEditor::factoryPresets();

    ASSERT_EQ (presets.size(), 11u);
    EXPECT_EQ (presets[0].name, "Factory Start 6:1 (5-5-5-5)");
    EXPECT_EQ (presets[3].name, "Opto Leveler (LA-2 style)");
    EXPECT_EQ (presets[10].name, "Reverse Swell (Demo)");
    EXPECT_TRUE (presets[0].values.empty());

    for (const auto& preset : presets)
        for (const auto& [id, value] : preset.values)
        {
            auto* parameter = processor.getParameterTree().getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            // The round trip clamps to the parameter's range and snaps to its steps, so a preset
            // value that breaks either comes back changed: 1.5 on a 0 to 1 parameter returns as 1.
            EXPECT_NEAR (parameter->convertFrom0to1 (parameter->convertTo0to1 (value)), value, 1e-3) << preset.name << " " << id;
        }
}

TEST (CurveResources, ServesThePageItsScriptAndTheFrameworkScriptsOnly)
{
    for (const auto* path : { "/", "/index.html", "/jx-ostrel.js", "/juce/index.js", "/juce/check_native_interop.js" })
    {
        const auto resource = CurveCompEditor::getResource (path);
        ASSERT_TRUE (resource.has_value()) << path;
        EXPECT_GT (resource->data.size(), 0u) << path;
    }
    EXPECT_TRUE (CurveCompEditor::getResource ("/")->mimeType.startsWith ("text/html"));
    EXPECT_EQ (CurveCompEditor::getResource ("/jx-ostrel.js")->mimeType, "text/javascript");

    // Paths must match exactly: neither the empty path nor one with `..` falls back to the page.
    for (const auto* path : { "/jx-fet.js", "/index.htm", "", "/../index.html", "/juce/other.js" })
        EXPECT_FALSE (CurveCompEditor::getResource (path).has_value()) << path;
}
