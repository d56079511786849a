/*
 * Ties the rack's page to its processor and sends the page a fresh chassis event on a timer tick.
 * The event joins the rack's own rail and transport with the slots read from the mapped segment,
 * if there is one.
 */
#include "RackEditor.h"

#include "ChassisEvent.h"
#include "RackNatives.h"
#include "shell/platform/Clock.h"

namespace jx::pages
{
WebResourceTable rack();
}

namespace jx::rack
{

namespace
{
EditorDescription rackEditorDescription (RackProcessor& processor)
{
    EditorDescription description { RackEditor::folderWord, pages::rack, { 280, 400, 900, 1500, 392, 900 } };
    description.themes = false;
    // The lambda holds the processor by reference, so the processor must outlive the editor.
    description.natives = [&processor] (PluginEditor& editor) { return rack::makeRackNatives (editor, processor); };
    return description;
}
} // namespace

RackEditor::RackEditor (RackProcessor& owner)
    : PluginEditor (owner, owner.getParameterTree(), rackEditorDescription (owner)),
      rack (owner)
{
}

RackEditor::~RackEditor()
{
    stopTimer();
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

    // With nothing mapped the rail is still sent, beside an empty slot list; the time can be 0
    // because no heartbeat is judged.
    return mapped ? event : rack::buildChassisEvent (rail, nullptr, transport, 0);
}

void RackEditor::timerCallback()
{
    emit ("chassis", makeChassisEvent());
}
} // namespace jx::rack
