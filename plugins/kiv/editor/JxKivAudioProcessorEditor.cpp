/*
 * Feeds the faceplate page: once the banks exist, each timer tick sends the meter readings and,
 * when a control has moved, a new response curve. pushResponse() collects the controls of the bank
 * on view and the shared ones in the order KivResponseCurve expects, and lets that class decide
 * whether anything changed. The meters come from atomics in the processor.
 */
#include "JxKivAudioProcessorEditor.h"

#include "plugins/kiv/processor/JxKivAudioProcessor.h"

namespace jx::pages
{
WebResourceTable kiv();
}

namespace jx::kiv
{
namespace
{
// The response curve's inputs that are not banked, after the sixteen banked ones.
constexpr std::array<const char*, 4> fixedCurveInputs { "input", "output", "meq500mod", "term" };

// The banked inputs of the curve in its order (kivBankIds lists the switches first).
constexpr std::array<int, 16> curveOrderOfBank { 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 0, 9 };
} // namespace

// Each preset pairs parameter IDs with plain values; for a choice the value is its index, so
// eqplowfreq 2 is 60 and eqphifreq 5 is 12k. Reordering a choice list in KivParameters.h therefore
// changes what these presets mean. The IDs do not pass through param(), so its compile-time check
// does not cover them.
const PresetTable& JxKivAudioProcessorEditor::factoryPresets()
{
    static const PresetTable presets {
        { "Flat (Default)", {} },
        { "Low-End Trick", { { "eqplowboost", 6.0f }, { "eqplowatten", 5.0f }, { "eqplowfreq", 2.0f } } },
        { "Vocal Air", { { "eqphiboost", 5.0f }, { "eqphifreq", 5.0f }, { "eqpbandwidth", 7.0f } } },
        { "Master Gloss", { { "eqplowboost", 2.5f }, { "eqplowatten", 1.5f }, { "eqplowfreq", 1.0f }, { "eqphiboost", 3.0f },
                            { "eqphifreq", 6.0f }, { "eqpbandwidth", 8.0f }, { "meqdip", 1.5f }, { "meqdipfreq", 7.0f } } },
        { "Mid Scoop Glue", { { "meqdip", 5.0f }, { "meqdipfreq", 4.0f }, { "meqlowpeak", 2.0f }, { "meqlowfreq", 1.0f },
                              { "meqhipeak", 2.0f }, { "meqhifreq", 2.0f } } },
        { "Starved Iron", { { "core", 0.4f }, { "drive", 8.0f }, { "eqplowboost", 5.0f }, { "eqplowfreq", 3.0f },
                            { "meqlowpeak", 3.0f }, { "meqlowfreq", 0.0f } } },
        { "Driven Bus", { { "drive", 14.0f }, { "nfb", 1.0f }, { "eqplowboost", 3.0f }, { "eqplowatten", 2.5f },
                          { "eqplowfreq", 2.0f }, { "eqphiboost", 2.5f }, { "eqphifreq", 5.0f } } },
        { "Open Loop Tubes (Demo)", { { "nfb", 0.0f }, { "eqplowboost", 3.0f }, { "eqphiboost", 2.0f } } },
        { "Furnace Drive (Demo)", { { "drive", 24.0f }, { "nfb", 0.0f }, { "eqplowboost", 2.5f } } },
    };
    return presets;
}

std::optional<juce::WebBrowserComponent::Resource> JxKivAudioProcessorEditor::getResource (const juce::String& path)
{
    return findResource (pages::kiv(), path);
}

JxKivAudioProcessorEditor::JxKivAudioProcessorEditor (JxKivAudioProcessor& owner)
    : BankedEqEditor (owner, owner.getParameterTree(),
                      { "JXKiv", pages::kiv, { 460, 320, 1800, 1200, 860, 560 }, &JxKivAudioProcessorEditor::factoryPresets },
                      std::span (kivBankIds)),
      kiv (owner)
{
}

JxKivAudioProcessorEditor::~JxKivAudioProcessorEditor() = default;

juce::var JxKivAudioProcessorEditor::makeMeters() const
{
    // The Ptr owns the object until the returned var holds its own reference. The four loads are
    // separate, so the readings may come from different blocks.
    juce::DynamicObject::Ptr frame (new juce::DynamicObject());
    frame->setProperty ("in", (double) kiv.meterIn.load());
    frame->setProperty ("out", (double) kiv.meterOut.load());
    frame->setProperty ("filt", (double) kiv.filterSaturation.load());
    frame->setProperty ("iron", (double) kiv.ironSaturation.load());
    return juce::var (frame.get());
}

bool JxKivAudioProcessorEditor::pushResponse (bool force)
{
    KivResponseCurve::Inputs inputs {};
    // inputs[14] and inputs[15] take kivBankIds[0] and [9], the two section switches, which the
    // curve wants after the fourteen knobs and selectors.
    for (size_t i = 0; i < curveOrderOfBank.size(); ++i)
        inputs[i] = banks().readBankValue (kivBankIds[(size_t) curveOrderOfBank[i]]);

    auto& tree = kiv.getParameterTree();
    for (size_t i = 0; i < fixedCurveInputs.size(); ++i)
    {
        // Fills inputs[16] to inputs[19]; an ID the tree does not know counts as 0.
        const auto* value = tree.getRawParameterValue (fixedCurveInputs[i]);
        inputs[curveOrderOfBank.size() + i] = value != nullptr ? value->load() : 0.0f;
    }

    auto points = curve.update (inputs, force);
    if (! points)
        return false;

    response = std::move (*points);
    emit ("response", response);
    return true;
}

void JxKivAudioProcessorEditor::timerCallback()
{
    if (! hasBanks())
        return;

    // A change of view forces a curve even if both banks hold the same values, which update()
    // would otherwise treat as no change. The unforced call below then normally sends nothing,
    // unless a control moved in between.
    if (banks().followBankView())
        pushResponse (true);

    emit ("meters", makeMeters());
    pushResponse (false);
}
} // namespace jx::kiv
