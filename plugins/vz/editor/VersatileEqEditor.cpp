/*
 * Turns the plug-in's parameters and meters into events for the web page that draws them. Each
 * timer tick first lets the bank view move, then sends the meters, then compares the current
 * response inputs with the last snapshot and recomputes the curve if one of them differs. The
 * curve comes from a separate response engine owned by the editor, so drawing never touches the
 * processor's audio engines; the two sides meet only in parameters and atomics. The input names,
 * their index enum and the snapshot share one order and have to change together.
 */
#include "VersatileEqEditor.h"

#include "plugins/vz/processor/JxVzAudioProcessor.h"

namespace jx::pages
{
WebResourceTable vz();
}

namespace jx::vz
{
namespace
{
// The response's inputs in snapshot order; banked ones are read through the bank view.
constexpr std::array<const char*, VersatileEqEditor::responseInputCount> responseInputs {
    "power", "eqin", "model", "unit", "hpon", "hpfreq", "hpslope", "lpon", "lpfreq", "lpslope",
    "b1on", "b1freq", "b1gain", "b1q", "b1shape", "b2on", "b2freq", "b2gain", "b2q", "b2shape",
    "b3on", "b3freq", "b3gain", "b3q", "b3shape", "b4on", "b4freq", "b4gain", "b4q", "b4shape",
    "listen", "b1dyn", "b2dyn", "b3dyn", "b4dyn",
};

// Positions in responseInputs, kept in step by hand. Each band takes five places from band1 on, so
// the four bands fill 10 to 29, listen sits at 30 and the dynamic switches take 31 to 34.
enum Input { power, eqin, model, unit, hpon, hpfreq, hpslope, lpon, lpfreq, lpslope, band1 = 10, listen = 30, dyn1 = 31 };

// A NaN or infinity becomes 0 before the cast, because lround gives no defined result for them.
int rounded (float v) noexcept { return std::isfinite (v) ? (int) std::lround (v) : 0; }

juce::Array<juce::var> toArray (const std::vector<double>& values)
{
    juce::Array<juce::var> a;
    a.ensureStorageAllocated ((int) values.size());
    for (double v : values)
        a.add (v);
    return a;
}
} // namespace

// Values are in the parameters' own units, with choices given as indices: drive 45 is 45 percent,
// hpslope 3 is 24 dB/oct and b3shape 4 is Notch.
const PresetTable& VersatileEqEditor::factoryPresets()
{
    static const PresetTable presets {
        { "Manual Reference (Default)", {} },
        { "Vocal Air & Body", { { "model", 1.0f }, { "hpon", 1.0f }, { "hpfreq", 80.0f }, { "b1freq", 120.0f },
                                { "b1gain", 2.5f }, { "b2freq", 300.0f }, { "b2gain", -2.0f }, { "b2q", 1.4f },
                                { "b4freq", 12000.0f }, { "b4gain", 3.5f } } },
        { "Drum Bus Punch", { { "model", 2.0f }, { "drive", 45.0f }, { "b1freq", 90.0f }, { "b1gain", 3.0f },
                              { "b2freq", 500.0f }, { "b2gain", -2.5f }, { "b3freq", 3500.0f }, { "b3gain", 2.5f },
                              { "b4freq", 10000.0f }, { "b4gain", 2.0f } } },
        { "Mud Cut & Sheen", { { "model", 3.0f }, { "drive", 40.0f }, { "b2freq", 240.0f }, { "b2gain", -4.0f },
                               { "b4freq", 12500.0f }, { "b4gain", 4.0f } } },
        { "Silky Master", { { "model", 4.0f }, { "drive", 35.0f }, { "b1freq", 60.0f }, { "b1gain", 1.5f },
                            { "b2freq", 700.0f }, { "b2gain", -1.0f }, { "b4gain", 2.5f } } },
        { "Surgical Notch", { { "hpon", 1.0f }, { "hpfreq", 40.0f }, { "hpslope", 3.0f }, { "b3shape", 4.0f },
                              { "b3freq", 3150.0f }, { "b3q", 10.0f } } },
        { "Rumble & Hiss Guard", { { "hpon", 1.0f }, { "hpfreq", 35.0f }, { "hpslope", 2.0f }, { "lpon", 1.0f },
                                   { "lpfreq", 16000.0f }, { "lpslope", 1.0f } } },
        { "Iron Drive Stop (Demo)", { { "model", 4.0f }, { "drive", 100.0f }, { "b1freq", 90.0f }, { "b1gain", 2.5f },
                                      { "b4gain", 2.0f } } },
    };
    return presets;
}

std::optional<juce::WebBrowserComponent::Resource> VersatileEqEditor::getResource (const juce::String& path)
{
    return findResource (pages::vz(), path);
}

VersatileEqEditor::VersatileEqEditor (JxVzAudioProcessor& owner)
    : BankedEqEditor (owner, owner.getParameterTree(),
                      { "JXVZ", pages::vz, { 420, 360, 1600, 1250, 712, 606 }, &VersatileEqEditor::factoryPresets },
                      std::span (vzBankIds)),
      vz (owner)
{
}

VersatileEqEditor::~VersatileEqEditor() = default;

// Loads each atomic on its own, so one frame may combine values from two neighbouring audio
// blocks.
juce::var VersatileEqEditor::makeMeters() const
{
    juce::DynamicObject::Ptr frame (new juce::DynamicObject());
    frame->setProperty ("in", (double) vz.meterIn.load());
    frame->setProperty ("out", (double) vz.meterOut.load());
    frame->setProperty ("color", (double) vz.colourLevel.load());
    frame->setProperty ("rail", (double) vz.supplyGain.load());
    juce::Array<juce::var> dyn;
    for (const auto& d : vz.dynamicGains)
        dyn.add ((double) d.load());
    frame->setProperty ("dyn", dyn);
    // The var takes its own reference to the object, which therefore outlives the local pointer.
    return juce::var (frame.get());
}

// Returns true when a curve was computed and sent, false when nothing changed. With force set, the
// comparison is skipped, which a bank switch relies on.
bool VersatileEqEditor::pushResponse (bool force)
{
    std::array<float, responseInputCount> in {};
    auto& tree = vz.getParameterTree();
    for (size_t i = 0; i < responseInputs.size(); ++i)
    {
        const juce::String id (responseInputs[i]);
        const auto banked = std::find_if (vzBankIds.begin(), vzBankIds.end(), [&id] (const BankIdPair& p) { return id == p.a; });
        if (banked != vzBankIds.end())
        {
            in[i] = banks().readBankValue (*banked);
            continue;
        }
        const auto* value = tree.getRawParameterValue (id);
        // An ID the tree does not know reads as 0 instead of being dereferenced.
        in[i] = value != nullptr ? value->load() : 0.0f;
    }

    // The floor of 8 kHz keeps a zero or tiny shared rate away from the response engine.
    const double rate = juce::jmax (vz.sampleRateShared.load(), 8000.0);
    const auto same = [this, &in]
    {
        for (size_t i = 0; i < in.size(); ++i)
            if (! sameValue (in[i], snapshot[i]))
                return false;
        return true;
    };
    // Rates less than half a hertz apart count as equal. A NaN input never equals its snapshot, so
    // it causes a new curve on every tick until it goes away.
    if (! force && hasSnapshot && same() && std::abs (rate - responseRate) < 0.5)
        return false;

    snapshot = in;
    hasSnapshot = true;
    // responseRate starts at 0 and the rate is at least 8000, so the first pass through here
    // always prepares the engine before it is configured.
    if (std::abs (rate - responseRate) >= 0.5)
    {
        responseRate = rate;
        responseEngine.prepare (rate);
    }

    // For values that feed the curve but stay out of the snapshot: a change in one of them alone
    // does not trigger a send.
    const auto read = [&tree] (const char* id)
    {
        const auto* value = tree.getRawParameterValue (id);
        return value != nullptr ? value->load() : 0.0f;
    };

    VersatileEqSettings s;
    s.model = juce::jlimit (0, 4, rounded (in[model]));
    s.eqIn = in[power] > 0.5f && in[eqin] > 0.5f;
    s.unit = juce::jlimit (1, 8, rounded (in[unit]));
    s.colorOn = read ("coloron") > 0.5f;
    s.drive = juce::jlimit (0.0f, 1.0f, read ("drive") / 100.0f);
    s.supply = vz.supplyGain.load();
    constexpr std::array<int, 4> slopes { 6, 12, 18, 24 };
    const auto filter = [&] (int on, int freq, int slope, BandType type)
    {
        return VersatileEqBand { in[(size_t) on] > 0.5f, type, in[(size_t) freq], 0.0f, 0.70710677f,
                                 slopes[(size_t) juce::jlimit (0, 3, rounded (in[(size_t) slope]))] };
    };
    s.highPass = filter (hpon, hpfreq, hpslope, BandType::HighPass);
    s.lowPass = filter (lpon, lpfreq, lpslope, BandType::LowPass);
    // Indexed by the shape parameter's choice, whose order is not that of BandType: choice 1 is
    // Bell, while the enum's 1 is HighPass, so a plain cast would pick the wrong filter.
    constexpr std::array<BandType, 5> shapes { BandType::None, BandType::Bell, BandType::LowShelf, BandType::HighShelf,
                                               BandType::Notch };
    for (size_t n = 0; n < 4; ++n)
    {
        // Points at on, frequency, gain, Q and shape of one band. For n = 2 the start is 10 + 5 *
        // 2 = 20, which is b3on.
        const auto* v = &in[band1 + 5 * n];
        auto& band = s.bands[n];
        const int shape = rounded (v[4]);
        band.type = shape >= 1 && shape <= 4 ? shapes[(size_t) shape] : BandType::None;
        // The Off shape switches the band off even when its own switch is on.
        band.on = v[0] > 0.5f && band.type != BandType::None;
        band.frequency = v[1];
        band.gain = v[2];
        band.q = v[3];
        band.dynamic = in[dyn1 + n] > 0.5f;
    }
    s.listen = juce::jlimit (0, 4, rounded (in[listen]));

    responseEngine.configure (s);
    computeResponse (responseEngine, s.eqIn, curve);
    // The page receives the rounded model as the parameter holds it, while the engine was given
    // the value clamped to 0..4.
    response = makeResponse (s.eqIn, rounded (in[model]));
    emit ("response", response);
    return true;
}

// Packs whatever curve holds, so computeResponse has to fill it first. Each section becomes its
// own array inside bands.
juce::var VersatileEqEditor::makeResponse (bool enabled, int rawModel) const
{
    juce::DynamicObject::Ptr payload (new juce::DynamicObject());
    payload->setProperty ("frequencies", toArray (curve.frequencies));
    payload->setProperty ("total", toArray (curve.total));
    juce::Array<juce::var> bands;
    for (const auto& section : curve.sections)
        bands.add (toArray (section));
    payload->setProperty ("bands", bands);

    juce::Array<juce::var> nodes;
    for (const auto& node : curve.nodes)
    {
        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        o->setProperty ("band", node.band);
        o->setProperty ("enabled", node.enabled);
        o->setProperty ("frequency", node.frequency);
        o->setProperty ("gain", node.gain);
        o->setProperty ("q", node.q);
        o->setProperty ("shape", (int) node.shape);
        o->setProperty ("dynamic", node.dynamic);
        o->setProperty ("qactive", node.qActive);
        nodes.add (juce::var (o.get()));
    }
    payload->setProperty ("nodes", nodes);
    payload->setProperty ("model", rawModel);
    payload->setProperty ("enabled", enabled);
    return juce::var (payload.get());
}

void VersatileEqEditor::timerCallback()
{
    if (! hasBanks())
        return;

    // A moved bank view changes which parameters the same IDs stand for, so the curve is sent at
    // once. The unforced call below then finds a matching snapshot and normally sends nothing
    // more.
    if (banks().followBankView())
        pushResponse (true);

    emit ("meters", makeMeters());
    pushResponse (false);
}
} // namespace jx::vz
