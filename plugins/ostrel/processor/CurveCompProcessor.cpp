#include "CurveCompProcessor.h"

#include "UnitToleranceTable.h"

namespace jx::ostrel
{
namespace
{
const UnitDescription& curveDescription()
{
    static const UnitDescription description {
        "JX Ostrel",
        { "JX Ostrel", 0.35f, 0.45f, 0.45f, -66.0f },
        parameterTable,
    };
    return description;
}

// Twice the rate below this host rate; none at or above it.
constexpr double oversamplingBelowRate = 88200.0;

int roundedIndex (float value) noexcept
{
    return (int) std::lround ((double) value);
}
} // namespace

CurveCompProcessor::CurveCompProcessor()
    : UnitProcessor (curveDescription())
{
}

CurveCompProcessor::~CurveCompProcessor() = default;

CurveSettings CurveCompProcessor::readSettings() const
{
    const auto& p = values();
    CurveSettings s;
    s.ratioIndex = std::clamp (roundedIndex (p.plain (param ("ratio"))), 0, 7);
    s.british = p.plain (param ("brit")) > 0.5f;
    s.audioMode = std::clamp (roundedIndex (p.plain (param ("audiomode"))), 0, 2);
    s.audioHighPass = p.plain (param ("audiohp")) > 0.5f;
    s.attack = p.plain (param ("attack"));
    s.release = p.plain (param ("release"));

    const int d = roundedIndex (p.plain (param ("detmode")));
    if (d >= 0)
    {
        const int mode = std::min (d, 3);
        s.detectorHighPass = mode == 1 || mode == 3;
        s.detectorBand = mode == 2 || mode == 3;
    }

    s.colour = p.plain (param ("coloron")) > 0.5f;
    s.distortionTrim = p.plain (param ("dist"));
    return s;
}

void CurveCompProcessor::applyUnitTolerances()
{
    const int unit = std::clamp (roundedIndex (params.plain (param ("unit"))), 1, 8);
    const float pair = params.plain (param ("pair"));

    // Exact comparison: any move of the pair drift, however small, re-seats the parts.
    if (unit == lastUnit && ! (pair < lastPair) && ! (pair > lastPair))
        return;

    lastUnit = unit;
    lastPair = pair;

    const auto tolerances = tolerancesForUnit (unit, pair);
    left.setTolerances (tolerances.left);
    right.setTolerances (tolerances.right);
}

void CurveCompProcessor::updateChannels()
{
    applyUnitTolerances();

    // Read once: both channels see the same (bounded) rail.
    left.setSupplyGain ((double) supplyGain.load (std::memory_order_relaxed));
    right.setSupplyGain (left.supplyGain());

    const auto settings = readSettings();
    left.update (settings);
    right.update (settings);
}

//==============================================================================
float CurveCompProcessor::prepareEngines (double sampleRate, int maximumBlockSize)
{
    oversampler.prepare (2, sampleRate < oversamplingBelowRate ? 1 : 0, OversamplingFilter::halfBandFir, maximumBlockSize);

    const double engineRate = sampleRate * oversampler.factor();
    left.prepare (engineRate);
    right.prepare (engineRate);
    transientAnalysis.prepare (sampleRate, engineRate, juce::roundToInt (oversampler.latency()));

    calibration.reset (engineRate, 0.05);
    calibration.setCurrentAndTargetValue (params.plain (param ("cal")));
    listen.reset (engineRate, 0.015);
    listen.setCurrentAndTargetValue (params.on (param ("sclisten")) ? 1.0f : 0.0f);

    lastUnit = 0;
    updateChannels();

    return oversampler.latency();
}

void CurveCompProcessor::beginSlice (int)
{
    updateChannels();
}

void CurveCompProcessor::inputTrimmed (const juce::AudioBuffer<float>& slice, int numSamples)
{
    const auto* samples = slice.getReadPointer (0);

    for (int m = 0; m < numSamples; ++m)
        transientAnalysis.inputSample (m, std::abs (samples[m]), transients);
}

void CurveCompProcessor::processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels)
{
    // Mono runs the left channel only: no link, no image link, nothing crosses over.
    const bool stereo = numChannels > 1;
    const double link = stereo ? std::clamp ((double) params.plain (param ("link")) * 0.01, 0.0, 1.0) : 0.0;
    left.setLinkTarget (link);
    right.setLinkTarget (link);
    imageLinked = stereo && params.on (param ("imagelink"));

    calibration.setTargetValue (params.plain (param ("cal")));
    listen.setTargetValue (params.on (param ("sclisten")) ? 1.0f : 0.0f);

    juce::dsp::AudioBlock<float> block (slice);
    auto up = oversampler.up (block);
    runEngines (up.getChannelPointer (0), stereo ? up.getChannelPointer (1) : nullptr, (int) up.getNumSamples());
    oversampler.down (block);

    transientAnalysis.outputBlock (slice.getReadPointer (0), numSamples, transients);
    storeMeters();
}

void CurveCompProcessor::runEngines (float* l, float* r, int numSamples)
{
    const int factor = oversampler.factor();

    for (int i = 0; i < numSamples; ++i)
    {
        // Drive Cal sets how many volts full scale is; the engine works in volts.
        const double volts = 2.0 * (double) calibration.getNextValue();
        double outL = left.processSample ((double) l[i] * volts);
        double outR = 0.0;

        if (r != nullptr)
        {
            outR = right.processSample ((double) r[i] * volts);
            CurveChannel::exchangeDetectors (left, right);

            if (imageLinked)
                CurveChannel::linkImage (left, right);
        }

        const double s = (double) listen.getNextValue();
        if (s > 1.0e-4)
        {
            outL = s * left.activeState().listenSignal + (1.0 - s) * outL;
            outR = s * right.activeState().listenSignal + (1.0 - s) * outR;
        }

        l[i] = (float) (outL / volts);
        if (r != nullptr)
            r[i] = (float) (outR / volts);

        transientAnalysis.scopeGain (i, left.activeState().gain, factor, transients);
    }
}

void CurveCompProcessor::storeMeters()
{
    const auto& a = left.activeState();
    const auto& b = right.activeState();
    const double reductionL = a.reductionDb();
    const double reductionR = b.reductionDb();

    meterGr.store ((float) std::max ({ 0.0, reductionL, reductionR }));
    meterCell.store ((float) std::max (std::min (reductionL / 26.0, 1.0), std::min (reductionR / 26.0, 1.0)));
    meterDist.store ((float) std::max (a.distortionMeter(), b.distortionMeter()));
    meterDet.store ((float) std::max (a.detectorMeter, b.detectorMeter));
}

void CurveCompProcessor::bypassed()
{
    // The snap reading stays: it describes the last transient, not the current block.
    for (auto* meter : { &meterCell, &meterDist, &meterDet })
        meter->store (0.0f);
}

bool CurveCompProcessor::autogainSuspended() const
{
    // While the side chain is heard, or still fading out, the output says nothing about level.
    return params.on (param ("sclisten")) || listen.getCurrentValue() > 1.0e-4f;
}
} // namespace jx::ostrel
