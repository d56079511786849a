/*
 * Connects the tape processor to its web page. Each timer tick sends the meters and compares the
 * curve settings with the last ones requested; a change goes to the probe, whose finished curve
 * comes back through receiveTransfer() and on to the page. The page's ready event takes the same
 * path but skips the comparison.
 */
#include "TapeEditor.h"

#include "plugins/tape/processor/TapeProcessor.h"

namespace jx::pages
{
WebResourceTable tape();
}

namespace jx::tape
{
namespace
{
// The options are built through the PluginEditor base, so the handler captures a reference and
// casts it only when the event fires. The cast holds because only TapeEditor's constructor passes
// this function on.
juce::WebBrowserComponent::Options listenForReadyPage (juce::WebBrowserComponent::Options options, PluginEditor& editor)
{
    // A page that subscribed late asks again: it always gets a curve.
    return options.withEventListener ("uiReady", [&editor] (const juce::var&)
    {
        static_cast<TapeEditor&> (editor).requestProbe (true);
    });
}
} // namespace

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Values are in plain parameter units: speed is an index from 0 to 3, and a voicing
// of 1 selects the portable machine.
const PresetTable& TapeEditor::factoryPresets()
{
    static const PresetTable presets {
        { "Calibrated Reference", {} },
        { "Mix Finish - 30", { { "speed", 3.0f }, { "bias", 0.18f }, { "noise", 0.05f } } },
        { "Oxide Push - 15", { { "speed", 2.0f }, { "input", 7.0f }, { "bias", 0.28f } } },
        { "Portable Memory", { { "voicing", 1.0f }, { "speed", 1.0f }, { "flutter", 0.52f }, { "noise", 0.38f } } },
        { "Old Reel Drift", { { "voicing", 1.0f }, { "stock", 2.0f }, { "speed", 1.0f }, { "flutter", 0.65f },
                              { "headwear", 0.38f }, { "azimuth", 0.3f }, { "unit", 6.0f } } },
        { "Slow Tape Smear", { { "speed", 0.0f }, { "stock", 2.0f }, { "input", 9.0f }, { "bias", 0.55f },
                               { "noise", 0.32f } } },
        { "Hard Stop Performance", { { "voicing", 1.0f }, { "speed", 1.0f }, { "flutter", 0.4f }, { "transport", 0.0f } } },
        { "Warble Stop (Demo)", { { "voicing", 1.0f }, { "speed", 1.0f }, { "flutter", 1.0f } } },
        { "Dead Heads (Demo)", { { "headwear", 1.0f }, { "azimuth", 0.8f }, { "stock", 2.0f } } },
    };
    return presets;
}

TapeEditor::TapeEditor (TapeProcessor& owner)
    : PluginEditor (owner, owner.getParameterTree(),
                    { "JXTape", pages::tape, { 480, 420, 1600, 1400, 760, 654 }, &TapeEditor::factoryPresets,
                      defaultPresetKeepList(), true, {}, listenForReadyPage }),
      tape (owner)
{
    // A filler meant to differ from real settings, so that the first timer tick asks for a curve
    // even if no control has moved.
    lastSeen.fill (-999.0f);

    // The safe pointer is made here, on the message thread; the probe thread only copies it.
    juce::Component::SafePointer<TapeEditor> self (this);
    probe = std::make_unique<TapeTransferProbe> ([self] (std::vector<float> curve)
    {
        // The safe pointer yields null once the editor is deleted, so a curve that arrives late is
        // dropped.
        if (auto* editor = self.getComponent())
            editor->receiveTransfer (std::move (curve));
    });
}

TapeEditor::~TapeEditor()
{
    // The timer goes first because its callback uses the probe, which the next line destroys.
    stopTimer();
    probe.reset();   // the thread stops before anything it could deliver to goes away
}

TapeEngineSnapshot TapeEditor::readSnapshot (const TapeProcessor& processor)
{
    const auto& p = processor.values();
    TapeEngineSnapshot s;
    s.input = p.plain (param ("input"));
    s.output = p.plain (param ("output"));
    s.mix = p.plain (param ("mix"));
    s.voicing = p.plain (param ("voicing"));
    s.speed = p.plain (param ("speed"));
    s.bias = p.plain (param ("bias"));
    s.stock = p.plain (param ("stock"));
    s.callevel = p.plain (param ("callevel"));
    s.coloron = p.plain (param ("coloron"));
    s.unit = p.plain (param ("unit"));
    s.cal = p.plain (param ("cal"));
    return s;
}

// Each meter is loaded separately, so one frame may mix values from neighbouring audio blocks.
// That is fine for display, but the values should not be combined as if they were taken at one
// instant.
juce::var TapeEditor::makeMeterFrame (const TapeProcessor& processor)
{
    juce::DynamicObject::Ptr frame (new juce::DynamicObject());
    frame->setProperty ("in", (double) processor.meterIn.load());
    frame->setProperty ("out", (double) processor.meterOut.load());
    frame->setProperty ("ag", (double) processor.meterAutogain.load());
    frame->setProperty ("flux", (double) processor.meterFlux.load());
    frame->setProperty ("speed", (double) processor.meterSpeed.load());
    frame->setProperty ("wear", (double) processor.meterWear.load());
    frame->setProperty ("ips", (double) processor.meterIps.load());
    // The returned var holds its own reference to the object, which therefore outlives the local
    // pointer.
    return juce::var (frame.get());
}

void TapeEditor::timerCallback()
{
    emit ("meters", makeMeterFrame (tape));
    requestProbe (false);
}

void TapeEditor::requestProbe (bool force)
{
    const auto snapshot = readSnapshot (tape);
    const auto values = snapshot.values();
    // The comparison is exact across all eleven values, so the smallest movement of one control
    // asks for a new curve, while an idle tick costs only the reads.
    if (! force && values == lastSeen)
        return;
    // This records what was asked for, not what was delivered. The same settings are not requested
    // again until one changes or the page forces it.
    lastSeen = values;
    probe->request (snapshot);
}

// Keeps the curve for lastTransfer() and sends the page a flat array of alternating input and
// output levels: 34 points make 68 numbers.
void TapeEditor::receiveTransfer (std::vector<float> curve)
{
    transfer = std::move (curve);
    juce::Array<juce::var> points;
    points.ensureStorageAllocated ((int) transfer.size());
    for (const float v : transfer)
        points.add ((double) v);
    emit ("transfer", points);
}
} // namespace jx::tape
