/*
 * Joins the host parameters to the stereo curve engine. Each slice reads them into one settings
 * struct, configures the engine, processes in place and then publishes the engine's meters through
 * atomics. The editor's probe uses the same readSettings, so the drawn curve follows the settings
 * the engine is given.
 */
#include "CurveCompProcessor.h"

#include <algorithm>

namespace jx::ostrel
{
namespace
{
const UnitDescription& curveDescription()
{
    // The base constructor needs this before any member exists, hence a static built on first use.
    static const UnitDescription description {
        "JX Ostrel",
        { "JX Ostrel", 0.35f, 0.45f, 0.45f, -66.0f },
        parameterTable,
    };
    return description;
}

int roundedIndex (float value) noexcept
{
    // Rounds instead of cutting off: 3.6 gives 4, where a plain cast would give 3.
    return (int) std::lround ((double) value);
}
} // namespace

CurveCompProcessor::CurveCompProcessor()
    : UnitProcessor (curveDescription())
{
    // transients is declared before curve, so it is built first and outlives the engine that
    // receives this pointer.
    curve.setTransientMeters (&transients);
}

CurveCompProcessor::~CurveCompProcessor() = default;

CurveSettings CurveCompProcessor::readSettings() const
{
    const auto& p = values();
    CurveSettings s;
    // The bounds match the eight ratio labels; a label added to the table needs a new bound here.
    s.ratioIndex = std::clamp (roundedIndex (p.plain (param ("ratio"))), 0, 7);
    s.british = p.plain (param ("brit")) > 0.5f;
    s.audioMode = std::clamp (roundedIndex (p.plain (param ("audiomode"))), 0, 2);
    s.audioHighPass = p.plain (param ("audiohp")) > 0.5f;
    s.attack = p.plain (param ("attack"));
    s.release = p.plain (param ("release"));

    const int d = roundedIndex (p.plain (param ("detmode")));
    if (d >= 0)
    {
        // One choice carries two switches: 1 is the high-pass, 2 the band, 3 both and 0 neither.
        const int mode = std::min (d, 3);
        s.detectorHighPass = mode == 1 || mode == 3;
        s.detectorBand = mode == 2 || mode == 3;
    }

    s.colour = p.plain (param ("coloron")) > 0.5f;
    s.distortionTrim = p.plain (param ("dist"));
    return s;
}

CurveEngineSettings CurveCompProcessor::readEngineSettings (int numChannels) const
{
    CurveEngineSettings s;
    s.curve = readSettings();
    s.unit = roundedIndex (params.plain (param ("unit")));
    s.pair = params.plain (param ("pair"));
    s.supply = (double) supplyGain.load (std::memory_order_relaxed);
    // Percent becomes a fraction, so 100 gives 1.0. A mono slice has no second channel to link to
    // and gets 0.
    s.link = numChannels > 1 ? (double) params.plain (param ("link")) * 0.01 : 0.0;
    s.imageLink = params.on (param ("imagelink"));
    s.cal = params.plain (param ("cal"));
    s.listen = params.on (param ("sclisten"));
    return s;
}

//==============================================================================
float CurveCompProcessor::prepareEngines (double sampleRate, int maximumBlockSize)
{
    // Two channels are assumed here; processEngines configures again with the real count.
    curve.configure (readEngineSettings (2));
    curve.prepare (sampleRate, maximumBlockSize, 2);
    return curve.latency();
}

void CurveCompProcessor::processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels)
{
    curve.configure (readEngineSettings (numChannels));
    curve.process (slice.getArrayOfWritePointers(), numChannels, numSamples);

    const auto m = curve.meters();
    meterGr.store (m.gainReductionDb);
    meterCell.store (m.cell);
    meterDist.store (m.distortion);
    meterDet.store (m.detector);
}

// Clears the three meters this class declares; meterGr, which processEngines also writes, is not
// touched here.
void CurveCompProcessor::bypassed()
{
    // The snap reading stays: it describes the last transient, not the current block.
    for (auto* meter : { &meterCell, &meterDist, &meterDet })
        meter->store (0.0f);
}

bool CurveCompProcessor::autogainSuspended() const
{
    // While the side chain is heard, or still fading out, the output says nothing about level.
    return params.on (param ("sclisten")) || curve.listenAmount() > 1.0e-4f;
}
} // namespace jx::ostrel
