/*
 * Feeds the tape engine from the parameters and publishes its meters. On a live block
 * processEngines() gathers the settings, compares a snapshot of them with the stored one and asks
 * the engine to re-anchor its match if they differ; applyOutput() then ramps the output gain.
 * prepareEngines() has to run first, because it prepares the engine, the ramp and the first
 * snapshot. The snapshot and the standby flag are shared with bypassed(), which drops the match
 * when live processing ends.
 */
#include "TapeProcessor.h"

#include "shell/dsp/FastMath.h"
#include "shell/processor/BlockLevels.h"

namespace jx::tape
{
namespace
{
const UnitDescription& tapeDescription()
{
    // Built on the first call and kept until the program ends, so the base class can be
    // constructed from it at any time.
    static const UnitDescription description {
        "JX Tape",
        { "JX Tape", 0.40f, 0.50f, 0.60f, -58.0f },
        parameterTable,
        {},
        0.03,    // power fade
        0.015,   // delta fade
        0.05,    // trims
        {
            .keepWarmWhileOff = true,            // the tape keeps running while the unit is off
            .warmCopyHearsInterference = true,
            .enginesDelta = true,                // delta, mix and Match Bypass use the engine's dry ring
            .enginesMix = true,
            .enginesMatchLevel = true,
        },
    };
    return description;
}

} // namespace

TapeProcessor::TapeProcessor()
    : UnitProcessor (tapeDescription())
{
}

TapeProcessor::~TapeProcessor() = default;

TapeLaw TapeProcessor::readLaw() const noexcept
{
    TapeLaw law;
    law.portable = params.index (param ("voicing")) == 1;
    law.speedIndex = (std::uint8_t) params.index (param ("speed"));
    law.stockIndex = (std::uint8_t) params.index (param ("stock"));
    // Offline rendering uses high quality whatever the parameter says. The result also enters the
    // snapshot, so going offline from Eco counts as a change.
    law.highQuality = params.index (param ("quality")) != 0 || isNonRealtime();
    law.bias = params.plain (param ("bias"));
    law.flutter = params.plain (param ("flutter"));
    law.transport = params.on (param ("transport"));
    law.varispeed = params.plain (param ("varispeed"));
    law.noise = params.plain (param ("noise"));
    law.azimuth = params.plain (param ("azimuth"));
    law.headWear = params.plain (param ("headwear"));
    law.calibrationFlux = calibrationFlux (params.index (param ("callevel")));
    law.dropoutAmount = 0.0f;
    law.recordReplay = params.on (param ("coloron"));
    law.supplyGain = supplyGain.load (std::memory_order_relaxed);
    law.unit = params.index (param ("unit"));
    law.pairDrift = juce::jlimit (0.0f, 1.0f, params.plain (param ("pair")));
    return law;
}

// Condenses the settings that the match depends on. Output gain, delta, pair drift and supply gain
// are left out, so moving them does not re-anchor it.
TapeLawSnapshot TapeProcessor::takeSnapshot() const noexcept
{
    const auto law = readLaw();
    TapeLawSnapshot s;
    s.autogain = params.index (param ("autogain"));
    s.inputDb = params.plain (param ("input"));
    s.transport = law.transport;
    // Each field has its own bits: voicing 0, speed 1-2, stock 3-4, level 5-6, quality 7,
    // record/replay 8, unit 9-12. The table's defaults with unit 0 give 4 + 32 + 128 + 256 = 420.
    // A wider choice list needs a wider mask and new shifts for the fields above it.
    s.lawBits = (law.portable ? 1u : 0u) | (std::uint32_t) (law.speedIndex & 3) << 1
              | (std::uint32_t) (law.stockIndex & 3) << 3 | (std::uint32_t) (params.index (param ("callevel")) & 3) << 5
              | (law.highQuality ? 1u : 0u) << 7 | (law.recordReplay ? 1u : 0u) << 8
              | (std::uint32_t) (law.unit & 15) << 9;
    s.floats = { params.plain (param ("mix")), law.bias, law.flutter, law.varispeed, law.noise, law.azimuth,
                 law.headWear, params.plain (param ("cal")) };
    return s;
}

bool TapeProcessor::snapshotChanged (const TapeLawSnapshot& now) const noexcept
{
    // The tolerance hides rounding noise, while one 0.1 dB step of the input still counts. Moves
    // below it leave the stored snapshot alone, so a slow drift adds up until it is noticed.
    if (now.autogain != snapshot.autogain || std::abs (now.inputDb - snapshot.inputDb) > 1.0e-4f
        || now.transport != snapshot.transport || now.lawBits != snapshot.lawBits)
        return true;
    for (size_t i = 0; i < now.floats.size(); ++i)
        if (std::abs (now.floats[i] - snapshot.floats[i]) > 1.0e-5f)
            return true;
    return false;
}

TapeEngineSettings TapeProcessor::readSettings() const noexcept
{
    TapeEngineSettings s;
    s.law = readLaw();
    s.inputGain = params.gain (param ("input"));
    // The parameter is in percent and the engine takes a fraction: 25 becomes 0.25.
    s.mix = params.plain (param ("mix")) / 100.0f;
    s.delta = params.on (param ("delta"));
    s.cal = params.plain (param ("cal"));
    s.matchBypass = params.index (param ("autogain")) == 1;
    return s;
}

//==============================================================================
float TapeProcessor::prepareEngines (double sampleRate, int maximumBlockSize)
{
    preparedRate.store (sampleRate);
    engine.configure (readSettings());
    const int latency = engine.prepare (sampleRate, maximumBlockSize, 2);

    outputRamp.resetTo (sampleRate, 0.05, params.gain (param ("output")));

    // Start from the current settings, or the first live block could see a change that nobody
    // made.
    snapshot = takeSnapshot();
    meterAutogain.store (0.0f);
    // When prepared with the power off, the unit already counts as standing by, so bypassed() has
    // no match to drop.
    standby = ! isPowerOn();
    publishTapeMeters();
    return (float) latency;
}

void TapeProcessor::bypassed()
{
    // Only the first call after live processing drops the match; repeated calls just hold the
    // meters at zero.
    if (! standby)
    {
        engine.forgetMatch (true);
        snapshot = takeSnapshot();
    }
    standby = true;
    meterFlux.store (0.0f);
    meterSpeed.store (0.0f);
    meterWear.store (0.0f);
    meterIps.store (0.0f);
}

void TapeProcessor::publishTapeMeters() noexcept
{
    const auto meters = engine.meters();
    meterFlux.store (meters.flux);
    meterSpeed.store (meters.speed);
    meterIps.store (meters.speed);
    meterWear.store (meters.wear);
}

//==============================================================================
void TapeProcessor::processEngines (juce::AudioBuffer<float>& slice, int n, int c)
{
    auto settings = readSettings();

    // The warm path returns before the snapshot is compared, so settings moved while the unit is
    // off are still noticed on the first live block. It leaves standby and the meters untouched
    // too.
    if (isKeepingWarm())
    {
        settings.warmOnly = true;
        engine.configure (settings);
        engine.process (slice.getArrayOfWritePointers(), c, n);
        return;
    }

    standby = false;
    settings.referencePower = meanSquare (power.dry(), n, c);

    const auto now = takeSnapshot();
    settings.reanchorMatch = snapshotChanged (now);
    // Storing the new snapshot limits the request to one block; otherwise each later block would
    // re-anchor again.
    if (settings.reanchorMatch)
        snapshot = now;

    engine.configure (settings);
    engine.process (slice.getArrayOfWritePointers(), c, n);

    const auto meters = engine.meters();
    meterIn.store (meters.inputLevelDb);
    meterAutogain.store (meters.autogainDb);
    publishTapeMeters();
}

void TapeProcessor::applyOutput (juce::AudioBuffer<float>& slice, int n, int c)
{
    outputRamp.setTargetValue (params.gain (param ("output")));
    for (int i = 0; i < n; ++i)
    {
        // Advance the ramp once per sample frame, outside the channel loop. Inside it, stereo
        // would finish the ramp in half the time and give left and right different gains.
        const float g = outputRamp.getNextValue();
        for (int ch = 0; ch < c; ++ch)
            slice.getWritePointer (ch)[i] *= g;
    }
}
} // namespace jx::tape
