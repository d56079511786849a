/*
 * Feeds a test page from the processor: every timer tick sends the supply gain, while the output
 * setting goes out only when it differs from the value last sent.
 */
#include "TestUnitEditor.h"

namespace jx::pages
{
WebResourceTable testunit();
}

namespace jx::testunit
{
const PresetTable& TestUnitEditor::factoryPresets()
{
    static const PresetTable presets { { "Quiet", { { "output", -12.0f } } } };
    return presets;
}

TestUnitEditor::TestUnitEditor (TestUnitProcessor& owner)
    : PluginEditor (owner, owner.getParameterTree(),
                    { "JXTestUnit", pages::testunit, { 420, 360, 1600, 1250, 712, 606 }, &TestUnitEditor::factoryPresets }),
      unit (owner)
{
}

TestUnitEditor::~TestUnitEditor()
{
    // Stopped before the members go, so no tick can run on a partly destroyed editor.
    stopTimer();
}

void TestUnitEditor::timerCallback()
{
    juce::DynamicObject::Ptr meters (new juce::DynamicObject());
    meters->setProperty ("rail", (double) unit.supplyGain.load());
    emit ("meters", meters.get());

    const auto output = unit.values().plain (param ("output"));

    // lastOutput starts as NaN, which equals nothing, so the first tick sends the transfer
    // whatever the value.
    if (! juce::exactlyEqual (output, lastOutput))
    {
        lastOutput = output;
        juce::DynamicObject::Ptr transfer (new juce::DynamicObject());
        transfer->setProperty ("output", (double) output);
        transfer->setProperty ("label", juce::String::fromUTF8 ("Out \xc2\xb7 \xce\xa9 \xf0\x9f\x8e\x9b"));
        emit ("transfer", transfer.get());
    }
}
} // namespace jx::testunit
