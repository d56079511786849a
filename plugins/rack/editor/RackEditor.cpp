#include "RackEditor.h"

#include "ChassisEvent.h"
#include "RackNatives.h"
#include "RackPage.h"
#include "editor/PageBridge.h"
#include "editor/PageEditor.h"
#include "editor/WebOptions.h"
#include "platform/Clock.h"

namespace jx
{
RackEditor::RackEditor (RackProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      rack (owner),
      browser (makeWebOptions()),
      attachments (owner.getParameterTree())
{
    for (auto [id, relay] : { std::pair { "crosstalk", &crosstalkRelay }, { "chassis", &chassisRelay },
                              { "sag", &sagRelay }, { "ripple", &rippleRelay }, { "busbar", &busbarRelay } })
        attachments.attachSlider (id, *relay);

    attachments.attachCombo ("character", characterRelay);
    attachments.attachCombo ("mains", mainsRelay);

    showPage (*this, browser, { 280, 400, 900, 1500, 392, 900 });
    startTimerHz (30);
}

RackEditor::~RackEditor()
{
    stopTimer();
}

juce::WebBrowserComponent::Options RackEditor::makeWebOptions()
{
    auto options = makeBaseWebOptions (folderWord, rack::rackPage(), false)
                       .withOptionsFrom (crosstalkRelay)
                       .withOptionsFrom (chassisRelay)
                       .withOptionsFrom (sagRelay)
                       .withOptionsFrom (rippleRelay)
                       .withOptionsFrom (busbarRelay)
                       .withOptionsFrom (characterRelay)
                       .withOptionsFrom (mainsRelay);

    for (auto& [name, function] : rack::makeRackNatives (*this, rack))
        options = withPageNative (std::move (options), name, std::move (function));

    return options;
}

void RackEditor::resized()
{
    browser.setBounds (getLocalBounds());
}

juce::var RackEditor::makeChassisEvent() const
{
    rack::RackTransport transport;
    transport.playing = rack.hostPlaying.load();
    transport.position = rack.hostPosition.load();
    transport.sampleRate = rack.currentSampleRate();

    const auto rail = rack.rail.load();
    juce::var event;
    const auto mapped = rack.readSegment ([&] (const ChassisHost& host)
    {
        event = rack::buildChassisEvent (rail, &host, transport, platform::tickMilliseconds());
    });

    return mapped ? event : rack::buildChassisEvent (rail, nullptr, transport, 0);
}

void RackEditor::timerCallback()
{
    emitPageEvent (browser, "chassis", makeChassisEvent());
}
} // namespace jx

juce::AudioProcessorEditor* jx::RackProcessor::createEditor()
{
    return new RackEditor (*this);
}
