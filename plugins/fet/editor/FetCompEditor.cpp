#include "FetCompEditor.h"

#include "FetMeterFrame.h"
#include "editor/PageEditor.h"
#include "fet/processor/FetCompProcessor.h"

namespace jx
{
WebResourceTable fetPageResources();

const PresetTable& FetCompEditor::factoryPresets()
{
    static const PresetTable presets {
        { "Manual Reference (Default)", {} },
        { "Vocal Leveler 4:1", { { "input", 4.0f }, { "attack", 0.5f }, { "release", 400.0f } } },
        { "Drum Smash (ALL)", { { "r8", 1.0f }, { "r12", 1.0f }, { "r20", 1.0f }, { "input", 6.0f },
                                { "release", 150.0f }, { "mix", 65.0f } } },
        { "Snare Crush 760", { { "model", 1.0f }, { "ratio", 10.0f }, { "thresh", -14.0f }, { "attack", 0.25f },
                               { "release", 100.0f }, { "gateon", 1.0f }, { "gatethresh", -36.0f }, { "limiter", 1.0f } } },
        { "Bass Germanium", { { "model", 2.0f }, { "dirty", 1.0f }, { "knee", 3.0f }, { "ratio", 3.0f },
                              { "thresh", -20.0f }, { "schpf", 60.0f } } },
        { "Blue Stripe Drive", { { "rev", 1.0f }, { "r8", 1.0f }, { "r4", 0.0f }, { "bias", 0.4f }, { "input", 6.0f } } },
        { "Precision Glue", { { "model", 3.0f }, { "ratio", 2.0f }, { "thresh", -18.0f }, { "knee", 5.0f },
                              { "attack", 10.0f }, { "release", 300.0f } } },
        { "Starved Cell (Demo)", { { "bias", 1.0f }, { "input", 8.0f } } },
        { "Triode Furnace (Demo)", { { "stage", 2.0f }, { "drive", 2.0f }, { "input", 6.0f } } },
    };
    return presets;
}

std::optional<juce::WebBrowserComponent::Resource> FetCompEditor::getResource (const juce::String& path)
{
    return findResource (fetPageResources(), path);
}

FetCompEditor::FetCompEditor (FetCompProcessor& owner)
    : AudioProcessorEditor (owner),
      fet (owner),
      context { *this, owner, owner.getParameterTree(), "JXFet", &FetCompEditor::factoryPresets },
      browser (makeWebOptions()),
      attachments (owner.getParameterTree())
{
    for (const auto& [id, relay] : sliderRelays())
        attachments.attachSlider (id, *relay);

    for (const auto& [id, relay] : comboRelays())
        attachments.attachCombo (id, *relay);

    for (const auto& [id, relay] : toggleRelays())
        attachments.attachToggle (id, *relay);

    showPage (*this, browser, { 420, 360, 1600, 1250, 712, 606 });
    startTimerHz (30);
}

FetCompEditor::~FetCompEditor()
{
    stopTimer();
}

juce::WebBrowserComponent::Options FetCompEditor::makeWebOptions()
{
    auto options = makeBaseWebOptions (context.folderWord, fetPageResources());

    for (const auto& entry : sliderRelays())
        options = options.withOptionsFrom (*entry.second);

    for (const auto& entry : comboRelays())
        options = options.withOptionsFrom (*entry.second);

    for (const auto& entry : toggleRelays())
        options = options.withOptionsFrom (*entry.second);

    return withSharedNatives (options, context);
}

std::vector<std::pair<const char*, juce::WebSliderRelay*>> FetCompEditor::sliderRelays()
{
    return { { "input", &input }, { "output", &output }, { "ratio", &ratio }, { "thresh", &thresh },
             { "attack", &attack }, { "release", &release }, { "bias", &bias }, { "knee", &knee },
             { "gatethresh", &gatethresh }, { "gaterel", &gaterel }, { "schpf", &schpf }, { "link", &link },
             { "mix", &mix }, { "drive", &drive }, { "cal", &cal }, { "draw", &draw }, { "unit", &unit },
             { "pair", &pair }, { "chassis", &chassis } };
}

std::vector<std::pair<const char*, juce::WebComboBoxRelay*>> FetCompEditor::comboRelays()
{
    return { { "model", &model }, { "rev", &rev }, { "stage", &stage }, { "gatemode", &gatemode },
             { "autogain", &autogain } };
}

std::vector<std::pair<const char*, juce::WebToggleButtonRelay*>> FetCompEditor::toggleRelays()
{
    return { { "power", &power }, { "coloron", &coloron }, { "r4", &r4 }, { "r8", &r8 }, { "r12", &r12 },
             { "r20", &r20 }, { "atkoff", &atkoff }, { "autorel", &autorel }, { "dirty", &dirty },
             { "limiter", &limiter }, { "gateon", &gateon }, { "scemph", &scemph }, { "sclisten", &sclisten },
             { "delta", &delta } };
}

void FetCompEditor::resized()
{
    browser.setBounds (getLocalBounds());
}

void FetCompEditor::timerCallback()
{
    browser.emitEventIfBrowserIsVisible ("meters", makeFetMeterFrame (fet, lastAttackSequence));

    if (++tickCounter >= 8)
    {
        tickCounter = 0;
        updateTransfer();
    }
}

void FetCompEditor::updateTransfer()
{
    const auto calibration = fet.getParameterTree().getRawParameterValue ("cal")->load();

    if (auto payload = probe.update (fet.readSettings(), calibration))
        browser.emitEventIfBrowserIsVisible ("transfer", *payload);
}
} // namespace jx
