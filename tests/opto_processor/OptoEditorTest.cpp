/*
 * Checks the data that the editor side derives from the processor: the transfer curve, the meter
 * frame and the preset list. The probe gives a curve at first, after a relevant change or when
 * forced, and otherwise returns nothing. The meter frame and the presets come from static
 * functions, so no editor has to be created.
 */
#include "OptoTestHarness.h"

#include "plugins/opto/editor/OptoTransferProbe.h"
#include "plugins/opto/editor/OptolithAudioProcessorEditor.h"

using namespace jx::opto;

namespace jx::test
{
namespace
{
TEST (OptoTransferProbe, MeasuresOnceUntilACurveSettingMoves)
{
    OptoHarness opto;
    OptoTransferProbe probe;

    const auto first = probe.update (opto.processor, false);
    ASSERT_TRUE (first.has_value()) << "the first check always measures";
    ASSERT_EQ (first->size(), 82);
    // Inputs start at -60 dB in steps of 1.5, so level 24 is -24 dB and its output sits at index
    // 49.
    EXPECT_NEAR ((double) (*first)[2 * 24 + 1], -26.53, 0.02);   // -24 dB in

    EXPECT_FALSE (probe.update (opto.processor, false).has_value());
    EXPECT_TRUE (probe.update (opto.processor, true).has_value()) << "forced, as on uiReady";

    // Settings outside the curve send nothing; those inside do.
    struct Case { const char* id; float value; bool measures; };
    const Case cases[] = {
        { "release", 3.0f, false }, { "tilt", 6.0f, false }, { "thd", 80.0f, false }, { "iron", 10.0f, false },
        { "input", 6.0f, false },   { "pair", 0.5f, false }, { "channelmode", 1.0f, false },
        { "attack", 2.0f, true },   { "peakreduction", 70.0f, true }, { "unit", 3.0f, true },
        { "gain", 3.0f, true },     { "output", -3.0f, true }, { "cal", 2.0f, true }, { "mix", 50.0f, true },
        { "mode", 1.0f, true },     { "model", 1.0f, true },  { "tail", 0.5f, true },
    };

    // One probe goes through the whole table and settings are not put back. A row that expects a
    // curve must therefore move its setting from the value it has, and measuring it brings the
    // probe up to date for the next row.
    for (const auto& c : cases)
    {
        opto.set (c.id, c.value);
        EXPECT_EQ (probe.update (opto.processor, false).has_value(), c.measures) << c.id;
    }
}

TEST (OptoEditor, MeterFrameCarriesTheSevenMeters)
{
    OptoHarness opto;
    // Switching the power off before prepare() makes the values known in advance: no gain
    // reduction, and output equal to input.
    opto.set ("power", 0.0f);
    opto.prepare();
    opto.run (0.1, 0.5f);

    const auto frame = OptolithAudioProcessorEditor::makeMeterFrame (opto.processor);
    auto* object = frame.getDynamicObject();
    ASSERT_NE (object, nullptr);
    EXPECT_EQ (object->getProperties().size(), 7);

    for (const auto* key : { "gr", "in", "out", "ag", "tube", "flux", "mem" })
        EXPECT_TRUE (object->hasProperty (key)) << key;

    EXPECT_EQ ((double) frame["gr"], 0.0);
    EXPECT_EQ ((double) frame["in"], (double) frame["out"]);
}

TEST (OptoEditor, PresetsHoldTheTwelveFactorySettings)
{
    const auto& presets = OptolithAudioProcessorEditor::factoryPresets();
    ASSERT_EQ (presets.size(), 12u);
    EXPECT_EQ (presets[0].name, "Manual Reference (Default)");
    EXPECT_TRUE (presets[0].values.empty());
    EXPECT_EQ (presets[9].name, "Worn Unit #6");
    EXPECT_EQ (presets[9].values.front(), (std::pair<juce::String, float> { "unit", 6.0f }));
}
} // namespace
} // namespace jx::test
