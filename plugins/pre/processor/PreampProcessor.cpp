/*
 * Runs the preamp circuit inside the shared unit frame: parameters are read into a settings struct
 * for each block, the circuit processes the audio in place, and its readings go to the meters.
 * Output gain and polarity are a separate step with their own ramps, so the circuit's readings do
 * not include them.
 */
#include "PreampProcessor.h"

#include "shell/processor/BlockLevels.h"
#include "shell/dsp/UnitScatter.h"

namespace jx::pre
{
using pre::param;

namespace
{
const UnitDescription& preampDescription()
{
    static const UnitDescription description {
        "JX Pre",
        { "JX Pre", 0.70f, 0.40f, 0.70f, -67.0f },
        pre::parameterTable,
        {},
        0.03,    // power fade
        0.015,   // delta fade
        0.05,    // trims
        {
            .keepWarmWhileOff = true,            // its filters and cores remember tens of milliseconds
            .warmCopyHearsInterference = true,
            .enginesDelta = true,                // the circuit takes its own clean path out
            .enginesMatchLevel = true,           // static compensation and Match are the circuit's
        },
    };
    return description;
}

inline float peakLevelDb (double peak) noexcept
{
    // Zero is caught first because its logarithm is minus infinity; other peaks are held at the
    // floor or above. A peak of 0.5 works out at about -6.02 dB.
    return peak > 0.0 ? (float) std::max ((double) meterFloorDb, 20.0 * std::log10 (peak)) : meterFloorDb;
}
} // namespace

PreampProcessor::PreampProcessor()
    : UnitProcessor (preampDescription())
{
}

PreampProcessor::~PreampProcessor() = default;

PreampConfig PreampProcessor::readConfig() const noexcept
{
    PreampConfig c;
    c.law = params.index (param ("model"));
    c.source = params.index (param ("source"));
    c.unit = params.index (param ("unit"));
    c.lowImpedance = params.on (param ("z"));
    c.gain = params.plain (param ("gain"));
    c.pair = params.plain (param ("pair"));
    c.cal = params.plain (param ("cal"));
    c.iron = params.plain (param ("iron"));
    // The share follows the supply gain as last stored, so the configuration can change although
    // no parameter has moved.
    c.rail = railShare ((double) supplyGain.load (std::memory_order_relaxed), (double) 0.7f);
    return c;
}

PreampCircuitSettings PreampProcessor::readSettings() const noexcept
{
    PreampCircuitSettings s;
    s.config = readConfig();
    s.pad = params.on (param ("pad"));
    s.colourOn = params.on (param ("coloron"));
    s.delta = params.on (param ("delta"));
    s.match = params.index (param ("autogain")) == 1;
    return s;
}

//==============================================================================
float PreampProcessor::prepareEngines (double rate, int maximumBlockSize)
{
    circuit.configure (readSettings());
    circuit.prepare (rate, maximumBlockSize, 2);

    // Both ramps start at the present parameter values, so playback does not open with a glide.
    outputRamp.resetTo (rate, 0.05, params.gain (param ("output")));
    phaseRamp.resetTo (rate, 0.03, params.on (param ("phase")) ? -1.0f : 1.0f);

    const auto meters = circuit.meters();
    meterAutogain.store (meters.autogainDb);
    meterEff.store (meters.effectiveDb);

    return circuit.latency();
}

void PreampProcessor::processEngines (juce::AudioBuffer<float>& slice, int n, int c)
{
    auto settings = readSettings();
    // readSettings does not fill in the reference, so the dry signal's pointers are fetched for
    // each block, before configure takes the settings.
    settings.reference = power.dry().getArrayOfReadPointers();
    circuit.configure (settings);
    circuit.process (slice.getArrayOfWritePointers(), c, n);

    // The input meter reads what reaches the circuit, after the pad.
    const auto meters = circuit.meters();
    meterIn.store (peakLevelDb (meters.inputPeak));
    meterAutogain.store (meters.autogainDb);
    meterEff.store (meters.effectiveDb);
    meterStress.store (meters.stress);
    meterFlux.store (meters.flux);
}

void PreampProcessor::applyOutput (juce::AudioBuffer<float>& slice, int n, int c)
{
    outputRamp.setTargetValue (params.gain (param ("output")));
    // A polarity change glides between 1 and -1 through zero, which avoids a step in the waveform.
    phaseRamp.setTargetValue (params.on (param ("phase")) ? -1.0f : 1.0f);

    for (int i = 0; i < n; ++i)
    {
        // The ramps advance once per sample, outside the channel loop: inside it, stereo would use
        // up each ramp in half the time and the two channels would get different gains.
        const float gain = outputRamp.getNextValue() * phaseRamp.getNextValue();

        for (int ch = 0; ch < c; ++ch)
            slice.getWritePointer (ch)[i] *= gain;
    }
}

void PreampProcessor::bypassed()
{
    // Only these two are cleared; the autogain and effective gain readings are left as they stand.
    meterStress.store (0.0f);
    meterFlux.store (0.0f);
}
} // namespace jx::pre
