/*
 * Fits the echo engine into the shared unit frame. The parameters are read into a settings
 * snapshot before preparation and again at the start of each slice; the engine then runs through
 * the wet sum, and its meters are copied to atomics for the editor to read.
 */
#include "EchoProcessor.h"

namespace jx::echo
{
namespace
{
const UnitDescription& echoDescription()
{
    // A function-local static, so it is ready when the constructor hands it to the base.
    static const UnitDescription description {
        .name = "JX Echo",
        .chassis = { "JX Echo", 0.50f, 0.45f, 0.60f, -66.0f },
        .parameters = echo::parameterTable,
        .autogain = {},
        .powerFadeSeconds = 0.03,
        .deltaFadeSeconds = 0.015,
        .trimRampSeconds = 0.05,
        .inputRampSeconds = 0.03,
        .tailSeconds = 12.0,
    };
    return description;
}

// How much of the chassis supply's movement reaches the motor and the record amplifier.
constexpr double railShare = 0.6;
} // namespace

EchoProcessor::EchoProcessor()
    : UnitProcessor (echoDescription())
{
}

EchoProcessor::~EchoProcessor() = default;

EchoSettings EchoProcessor::readSettings() const
{
    const auto& p = values();
    EchoSettings s;
    // The choice index starts at 0 and the engine's modes at 1: index 7, "8: Head 2 + Spring",
    // becomes 8.
    s.mode = p.index (param ("mode")) + 1;
    s.rate = p.plain (param ("rate"));
    s.intensity = p.plain (param ("intensity"));
    s.echoVolume = p.plain (param ("echovol"));
    s.reverbVolume = p.plain (param ("revvol"));
    s.bass = p.plain (param ("bass"));
    s.treble = p.plain (param ("treble"));
    s.arrow = (std::int8_t) p.index (param ("arrow"));
    s.wowWear = p.plain (param ("wowwear"));
    s.erase = p.plain (param ("erase"));
    s.azimuth = p.plain (param ("azimuth"));
    s.tension = p.plain (param ("tension"));
    s.cal = p.plain (param ("cal"));
    s.unit = p.index (param ("unit"));
    s.pair = p.plain (param ("pair"));
    s.saturation = p.on (param ("coloron"));
    // Scales the deviation from the nominal 1: a supply gain of 0.9 arrives as 0.94.
    s.rail = ((double) supplyGain.load (std::memory_order_relaxed) - 1.0) * railShare + 1.0;
    return s;
}

float EchoProcessor::prepareEngines (double sampleRate, int maximumBlockSize)
{
    // Configured first, so the engine prepares with the current controls and not with its
    // defaults.
    engine.configure (readSettings());
    const int latency = engine.prepare (sampleRate, maximumBlockSize, 2);
    wet.prepare (2, maximumBlockSize);
    bypassed();
    return (float) latency;
}

void EchoProcessor::beginSlice (int)
{
    engine.configure (readSettings());
}

void EchoProcessor::processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels)
{
    wet.run (engine, slice, numSamples, numChannels);

    const auto& m = engine.meters();
    // Read after the run, so the values belong to the slice just processed.
    meterIps.store (m.ips);
    meterMotor.store (m.motor);
    meterGain.store (m.gain);
    meterSat.store (m.sat);
    meterSplice.store (m.splice);
    meterGhost.store (m.ghost);
    meterSpring.store (m.spring);
}

void EchoProcessor::bypassed()
{
    // Saturation and spring level drop to zero; the other meters keep their last values.
    meterSat.store (0.0f);
    meterSpring.store (0.0f);
}
} // namespace jx::echo
