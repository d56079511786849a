/*
 * Connects a web page to the test unit's parameters. The relays and the shared natives go into the
 * browser's options, the attachments then tie the relays to parameters, and only after that is the
 * page shown and the timer started. From then on the timer pushes values from the processor to the
 * page.
 */
#include "TestUnitEditor.h"

#include "editor/PageBridge.h"
#include "editor/PageEditor.h"

namespace jx::test
{
WebResourceTable testPageResources();

namespace
{
const PresetTable& unitPresets()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const PresetTable presets { { "Quiet", { { "output", -12.0f } } } };
    return presets;
}
} // namespace

TestUnitEditor::TestUnitEditor (TestUnitProcessor& owner)
    : AudioProcessorEditor (owner),
      unit (owner),
      context { *this, owner, owner.getParameterTree(), "JXTestUnit", unitPresets },
      browser (makeWebOptions()),
      attachments (owner.getParameterTree())
{
    attachments.attachSlider ("output", outputRelay);
    attachments.attachSlider ("unit", unitRelay);
    attachments.attachSlider ("chassis", chassisRelay);
    attachments.attachToggle ("power", powerRelay);

    showPage (*this, browser, { 420, 360, 1600, 1250, 712, 606 });
    startTimerHz (30);
}

TestUnitEditor::~TestUnitEditor()
{
    // Stopped before the members go, because the callback uses the browser.
    stopTimer();
}

juce::WebBrowserComponent::Options TestUnitEditor::makeWebOptions()
{
    // Runs while the browser member is being initialised, so it may use only members declared
    // before it: the relays and the context.
    auto options = makeBaseWebOptions (context.folderWord, testPageResources())
                       .withOptionsFrom (outputRelay)
                       .withOptionsFrom (unitRelay)
                       .withOptionsFrom (chassisRelay)
                       .withOptionsFrom (powerRelay);
    return withSharedNatives (options, context);
}

void TestUnitEditor::resized()
{
    browser.setBounds (getLocalBounds());
}

void TestUnitEditor::timerCallback()
{
    juce::DynamicObject::Ptr meters (new juce::DynamicObject());
    meters->setProperty ("rail", (double) unit.supplyGain.load());
    browser.emitEventIfBrowserIsVisible ("meters", meters.get());

    const auto output = unit.getParameterTree().getRawParameterValue ("output")->load();

    // lastOutput starts as NaN, which equals nothing, so the first tick sends a transfer even if
    // the parameter has not moved.
    if (! juce::exactlyEqual (output, lastOutput))
    {
        lastOutput = output;
        juce::DynamicObject::Ptr transfer (new juce::DynamicObject());
        transfer->setProperty ("output", (double) output);
        transfer->setProperty ("label", juce::String::fromUTF8 ("Out \xc2\xb7 \xce\xa9 \xf0\x9f\x8e\x9b"));
        emitPageEvent (browser, "transfer", transfer.get());
    }
}
} // namespace jx::test
