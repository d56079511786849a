/*
 * Exercises the C++ side of the FET editor without opening a browser: its preset table, the
 * transfer-curve probe, the meter frames and the lookup of page resources. The probe and the meter
 * frames share a pattern: each remembers what was last sent and leaves data out until it changes.
 * The probe does this with a key inside itself, the meter frame with a sequence number the caller
 * holds. Those tests therefore depend on the order of their calls, the first of which sets the
 * remembered state.
 */
#include "EditorTestSupport.h"

#include "plugins/fet/editor/FetCompEditor.h"
#include "plugins/fet/editor/FetMeterFrame.h"
#include "plugins/fet/processor/FetCompProcessor.h"

using namespace jx::fet;

using namespace jx;
using namespace jx::test;

TEST (FetPresets, NineNamedPresetsThatOnlyNameRealParameters)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FetCompProcessor processor;
    const auto& presets = FetCompEditor::factoryPresets();

    ASSERT_EQ (presets.size(), 9u);
    EXPECT_EQ (presets[0].name, "Manual Reference (Default)");
    EXPECT_EQ (presets[8].name, "Triode Furnace (Demo)");
    // With no pairs of its own, the first preset only resets whatever the keep list doesn't hold.
    EXPECT_TRUE (presets[0].values.empty());

    for (const auto& preset : presets)
        for (const auto& [id, value] : preset.values)
        {
            auto* parameter = processor.getParameterTree().getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            // Converting to the 0 to 1 range and back clamps a value to the parameter's limits and
            // snaps it to its step. A preset value that is out of range or between steps comes
            // back different and fails here.
            EXPECT_NEAR (parameter->convertFrom0to1 (parameter->convertTo0to1 (value)), value, 1e-3) << preset.name << " " << id;
        }
}

TEST (FetPresets, ApplyingAPresetKeepsTheUnitSettingsAndResetsTheRest)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FetCompProcessor processor;
    auto& tree = processor.getParameterTree();
    // Parameters are set in normalised 0 to 1 form but read back in plain units, so only the
    // setter converts.
    const auto set = [&] (const char* id, float v) { auto* p = tree.getParameter (id); p->setValueNotifyingHost (p->convertTo0to1 (v)); };
    const auto get = [&] (const char* id) { return tree.getRawParameterValue (id)->load(); };

    set ("cal", 2.0f); set ("chassis", 3.0f); set ("power", 0.0f); set ("autogain", 2.0f);
    set ("unit", 4.0f); set ("mix", 50.0f); set ("r4", 0.0f);

    // The four parameters set on the first line above must come through untouched, while "unit",
    // "mix" and "r4" must leave the values they were given.
    applyFactoryPreset (processor, tree, FetCompEditor::factoryPresets(), 3, defaultPresetKeepList());

    EXPECT_NEAR (get ("cal"), 2.0f, 1e-4);
    EXPECT_NEAR (get ("chassis"), 3.0f, 1e-4);
    EXPECT_NEAR (get ("power"), 0.0f, 1e-4);
    EXPECT_NEAR (get ("autogain"), 2.0f, 1e-4);
    EXPECT_NEAR (get ("unit"), 1.0f, 1e-4);
    EXPECT_NEAR (get ("mix"), 100.0f, 1e-4);
    EXPECT_NEAR (get ("r4"), 1.0f, 1e-4);   // default on
    EXPECT_NEAR (get ("model"), 1.0f, 1e-4);
    EXPECT_NEAR (get ("ratio"), 10.0f, 1e-4);
    EXPECT_NEAR (get ("gatethresh"), -36.0f, 1e-4);
}

TEST (FetTransfer, FirstUpdateMeasuresThirtyOneLevels)
{
    FetTransferProbe probe;
    // The result holds a payload only when a curve was measured. The second argument is the
    // calibration, which is part of the key along with the settings.
    const auto payload = probe.update (FetSettings {}, 1.0f);
    ASSERT_TRUE (payload.has_value());

    const auto& in = *(*payload)["in"].getArray();
    const auto& out = *(*payload)["out"].getArray();
    ASSERT_EQ (in.size(), 31);
    ASSERT_EQ (out.size(), 31);

    for (int i = 0; i < 31; ++i)
    {
        // The input levels run from -60 at index 0 to 0 at index 30. Index 20 is -20, so the input
        // rises by 20 between the two points compared below, and the output must rise by less.
        EXPECT_DOUBLE_EQ ((double) in[i], -60.0 + 2.0 * i);
        EXPECT_GE ((double) out[i], -240.0);
        EXPECT_TRUE (std::isfinite ((double) out[i]));
    }

    // Default settings compress: the top of the curve rises less than the input does.
    EXPECT_LT ((double) out[30] - (double) out[20], 20.0);
    EXPECT_TRUE ((*payload)["effective"].hasProperty ("gaterel"));
    EXPECT_FALSE (probe.update (FetSettings {}, 1.0f).has_value());   // same key: nothing new
}

TEST (FetTransfer, OnlyCurveSettingsMeasureAgain)
{
    struct Case { const char* name; std::function<void (FetSettings&, float&)> change; bool remeasures; };
    // Each case changes one thing after a first measurement. The key holds the ratio to two
    // decimals: 4.001 still counts as the starting 4.00, but 4.01 is a new key and forces a new
    // curve.
    const std::vector<Case> cases {
        { "stage", [] (FetSettings& s, float&) { s.stage = 2; }, false },
        { "drive", [] (FetSettings& s, float&) { s.drive = 2.0; }, false },
        { "coloron", [] (FetSettings& s, float&) { s.coloron = false; }, false },
        { "schpf", [] (FetSettings& s, float&) { s.schpf = 120.0; }, false },
        { "scemph", [] (FetSettings& s, float&) { s.scemph = true; }, false },
        { "autorel", [] (FetSettings& s, float&) { s.autorel = true; }, false },
        { "ratio same 2 decimals", [] (FetSettings& s, float&) { s.ratio = 4.001; }, false },
        { "ratio second decimal", [] (FetSettings& s, float&) { s.ratio = 4.01; }, true },
        { "gaterel", [] (FetSettings& s, float&) { s.gaterel = 200.0; }, true },
        { "thresh", [] (FetSettings& s, float&) { s.thresh = -30.0; }, true },
        { "model", [] (FetSettings& s, float&) { s.model = 3; }, true },
        { "r20", [] (FetSettings& s, float&) { s.r20 = true; }, true },
        { "cal", [] (FetSettings&, float& cal) { cal = 1.5f; }, true },
    };

    for (const auto& c : cases)
    {
        // A new probe and new settings for every case, so that a change is judged against the
        // defaults and not against what the previous case left behind.
        FetTransferProbe probe;
        FetSettings settings;
        float cal = 1.0f;
        ASSERT_TRUE (probe.update (settings, cal).has_value());
        c.change (settings, cal);
        EXPECT_EQ (probe.update (settings, cal).has_value(), c.remeasures) << c.name;
    }
}

TEST (FetTransfer, FullyGatedOutputIsFlooredNotInfinite)
{
    FetChannel channel;
    channel.prepare (FetTransferProbe::probeRate);
    FetSettings settings;
    settings.model = 1;
    settings.gateon = true;
    settings.gatemode = true;
    settings.gatethresh = -20.0;
    channel.update (settings);

    // Both levels lie far below the gate threshold of -20, so the gate pulls the output under its
    // input. A silent output would be minus infinity in decibels, hence the finite floor of -240.
    const double levels[] = { -60.0, -58.0 };
    // The zeros would fail the upper bound below, so a measurement that never wrote its results
    // would be noticed.
    double out[2] {};
    FetTransferProbe::measureTransferCurve (channel, levels, out, 2, 2.0);

    for (const auto value : out)
    {
        EXPECT_GE (value, -240.0);
        EXPECT_LT (value, -60.0);
    }
}

TEST (FetMeters, AttackScopeIsSentOnlyForANewCapture)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FetCompProcessor processor;
    // The caller keeps the sequence number of the last attack scope it was given, and
    // makeFetMeterFrame updates it through the reference. Starting at 0 matches a processor that
    // has captured nothing, so the first frame carries no scope.
    int32_t last = 0;

    const auto quiet = makeFetMeterFrame (processor, last);
    for (const auto* key : { "gr", "in", "out", "ag", "fet", "stg", "flux", "gate", "snap", "hits", "rail" })
        EXPECT_TRUE (quiet.hasProperty (key)) << key;
    EXPECT_FALSE (quiet.hasProperty ("atkscope"));
    EXPECT_DOUBLE_EQ ((double) quiet["rail"], 1.0);

    auto& transients = processor.transientMeters();
    transients.attackScope.fill (3.0f);
    transients.attackMs = 1.5f;
    // The sequence number, not the scope's contents, marks a capture as new. It goes from 0 to 2
    // here, and the next frame must leave 2 in `last`.
    transients.scopeSequence.fetch_add (2);

    const auto fresh = makeFetMeterFrame (processor, last);
    ASSERT_TRUE (fresh["atkscope"].isArray());
    EXPECT_EQ (fresh["atkscope"].size(), 144);
    EXPECT_DOUBLE_EQ ((double) fresh["atkscope"][0], 3.0);
    EXPECT_DOUBLE_EQ ((double) fresh["atkms"], 1.5);
    EXPECT_EQ (last, 2);

    // `last` now equals the processor's sequence number, so the same capture is not sent twice.
    EXPECT_FALSE (makeFetMeterFrame (processor, last).hasProperty ("atkscope"));
}

TEST (FetResources, ServesThePageModuleAndFrameworkScripts)
{
    for (const auto* path : { "/", "/index.html", "/jx-fet.js", "/juce/index.js", "/juce/check_native_interop.js" })
        EXPECT_TRUE (FetCompEditor::getResource (path).has_value()) << path;

    // Paths must match in case too: "/JX-FET.js" and "/index.HTML" differ from served paths by
    // nothing else.
    for (const auto* path : { "/JX-FET.js", "/fet-module.js", "/jx-fet.bundle", "/index.HTML" })
        EXPECT_FALSE (FetCompEditor::getResource (path).has_value()) << path;

    EXPECT_EQ (FetCompEditor::getResource ("/jx-fet.js")->mimeType, "text/javascript");
}
