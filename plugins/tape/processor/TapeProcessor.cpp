#include "TapeProcessor.h"

#include "shell/dsp/FastMath.h"
#include "shell/processor/BlockLevels.h"

namespace jx::tape
{
namespace
{
const UnitDescription& tapeDescription()
{
    static const UnitDescription description {
        "JX Tape",
        { "JX Tape", 0.40f, 0.50f, 0.60f, -58.0f },
        parameterTable,
    };
    return description;
}

constexpr double matchAverageSeconds = 2.5;
constexpr double matchRangeDb = 18.0;
constexpr double matchSlewDbPerSecond = 6.0;
constexpr double matchHoldSeconds = 0.05;

inline float dbToGain (float db) noexcept
{
    return db <= -100.0f ? 0.0f : (float) fastExp2 (db * 0.16609640474436813);
}

inline float levelDb (double linear) noexcept
{
    return linear > 0.0 ? (float) std::max ((double) meterFloorDb, 20.0 * std::log10 (linear)) : meterFloorDb;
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

TapeLawSnapshot TapeProcessor::takeSnapshot() const noexcept
{
    const auto law = readLaw();
    TapeLawSnapshot s;
    s.autogain = params.index (param ("autogain"));
    s.inputDb = params.plain (param ("input"));
    s.transport = law.transport;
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
    if (now.autogain != snapshot.autogain || std::abs (now.inputDb - snapshot.inputDb) > 1.0e-4f
        || now.transport != snapshot.transport || now.lawBits != snapshot.lawBits)
        return true;
    for (size_t i = 0; i < now.floats.size(); ++i)
        if (std::abs (now.floats[i] - snapshot.floats[i]) > 1.0e-5f)
            return true;
    return false;
}

//==============================================================================
float TapeProcessor::prepareEngines (double sampleRate, int /*maximumBlockSize*/)
{
    rate = sampleRate;
    preparedRate.store (sampleRate);
    tape.setLaw (readLaw());
    tape.prepare (sampleRate);

    ringSize = tape.latency();
    dryRing.assign ((size_t) ringSize, { 0.0f, 0.0f });
    trimRing.assign ((size_t) ringSize, 1.0f);
    ringIndex = 0;

    const auto setRamp = [sampleRate] (LinearRamp& ramp, double seconds, float value)
    {
        ramp.reset (sampleRate, seconds);
        ramp.setCurrentAndTargetValue (value);
    };
    setRamp (mixRamp, 0.05, juce::jlimit (0.0f, 1.0f, params.plain (param ("mix")) / 100.0f));
    setRamp (deltaRamp, 0.03, params.on (param ("delta")) ? 1.0f : 0.0f);
    setRamp (calRamp, 0.05, params.plain (param ("cal")));
    setRamp (outputRamp, 0.05, params.gain (param ("output")));
    setRamp (matchEnableRamp, 0.05, params.index (param ("autogain")) == 1 ? 1.0f : 0.0f);
    trimRamp.reset (sampleRate, 0.05);
    trimRamp.setCurrentAndTargetValue (params.gain (param ("input")));
    matchGainRamp.reset (sampleRate, 0.05);
    std::fill (trimRing.begin(), trimRing.end(), trimRamp.getTargetValue());

    resetMatch (true);
    snapshot = takeSnapshot();
    meterAutogain.store (0.0f);
    standby = ! isPowerOn();
    publishTapeMeters();
    return (float) ringSize;
}

void TapeProcessor::resetMatch (bool snapGain)
{
    inputPowerAverage = outputPowerAverage = 1.0e-6;
    residualDb = 0.0;
    holdCounter = (int) std::ceil (rate * matchHoldSeconds) + ringSize;
    if (snapGain)
        matchGainRamp.setCurrentAndTargetValue (1.0f);
    else
        matchGainRamp.setTargetValue (1.0f);
}

void TapeProcessor::bypassed()
{
    if (! standby)
    {
        resetMatch (true);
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
    const auto& t = tape.telemetry();
    meterFlux.store (t.flux);
    meterSpeed.store (t.speed);
    meterIps.store (t.speed);
    meterWear.store (juce::jlimit (0.0f, 1.0f, -t.loss / 12.0f));
}

//==============================================================================
void TapeProcessor::processSlice (juce::AudioBuffer<float>& slice, const BlockTiming& timing)
{
    const int n = slice.getNumSamples();
    const int c = slice.getNumChannels();

    exchangeWithChassis (timing);

    if (power.bypasses (isPowerOn()))
    {
        // The tape keeps running, so the delayed signal never jumps in unannounced at power-on.
        auto warm = warmCopyOf (slice, n, c);
        injectInterference (warm, n);
        tape.setLaw (readLaw());
        runSamples (warm, n, c);
        runBypass (slice, n);
        return;
    }

    standby = false;
    power.keepDry (slice, n, c);
    const double inputPower = meanSquare (power.dry(), n, c);
    injectInterference (slice, n);

    tape.setLaw (readLaw());
    mixRamp.setTargetValue (juce::jlimit (0.0f, 1.0f, params.plain (param ("mix")) / 100.0f));
    deltaRamp.setTargetValue (params.on (param ("delta")) ? 1.0f : 0.0f);
    calRamp.setTargetValue (params.plain (param ("cal")));

    const auto now = takeSnapshot();
    if (snapshotChanged (now))
    {
        resetMatch (false);
        snapshot = now;
    }
    matchEnableRamp.setTargetValue (now.autogain == 1 ? 1.0f : 0.0f);
    trimRamp.setTargetValue (params.gain (param ("input")));

    runSamples (slice, n, c);
    publishTapeMeters();
    runMatch (slice, n, c, inputPower);

    outputRamp.setTargetValue (params.gain (param ("output")));
    for (int i = 0; i < n; ++i)
    {
        const float g = outputRamp.getNextValue();
        for (int ch = 0; ch < c; ++ch)
            slice.getWritePointer (ch)[i] *= g;
    }

    power.apply (slice, n, c);
    meterOut.store (peakDb (slice, n));
    publishToChassis (slice, n);
}

void TapeProcessor::runSamples (juce::AudioBuffer<float>& slice, int n, int c)
{
    const bool mono = c < 2;
    float* left = slice.getWritePointer (0);
    float* right = mono ? left : slice.getWritePointer (1);
    double peak = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const float g = trimRamp.getNextValue();
        float l = left[i] * g;
        float r = mono ? l : right[i] * g;
        peak = std::max (peak, (double) std::max (std::abs (l), std::abs (r)));

        // The dry ring is as long as the machine is late, so the dry sample read here lines up
        // with what the machine gives back for this one.
        auto& slot = dryRing[(size_t) ringIndex];
        const float dl = slot[0], dr = slot[1];
        const float trimThen = trimRing[(size_t) ringIndex];
        slot = { l, r };
        trimRing[(size_t) ringIndex] = g;
        ringIndex = ringIndex + 1 < ringSize ? ringIndex + 1 : 0;

        const float cal = calRamp.getNextValue();
        l *= cal;
        r *= cal;
        tape.processSample (l, r, mono);
        l /= cal;
        r /= cal;

        const float m = mixRamp.getNextValue();
        if (m < 1.0f)
        {
            l = dl + (l - dl) * m;
            r = dr + (r - dr) * m;
        }
        const float e = deltaRamp.getNextValue();
        if (e > 1.0e-4f)
        {
            l -= dl * e;
            r -= dr * e;
        }

        // Match Bypass takes out the trim the dry sample had, at the same delay.
        const float a = matchEnableRamp.getNextValue();
        const float t = std::max (trimThen, 1.0e-6f);
        const float f = a <= 0.0f ? 1.0f : (a >= 1.0f ? 1.0f / t : (float) fastExp2 (-a * fastLog2 (t)));
        lastMatchFactor = f;
        left[i] = l * f;
        if (! mono)
            right[i] = r * f;
    }
    meterIn.store (levelDb (peak));
}

void TapeProcessor::runMatch (juce::AudioBuffer<float>& slice, int n, int c, double inputPower)
{
    const bool matching = params.index (param ("autogain")) == 1;
    const auto law = tape.getLaw();
    const double target = nominalIps (law.speedIndex) * std::exp2 (law.varispeed / 12.0);
    const bool locked = law.transport && std::abs (tape.telemetry().speed - target) <= std::max (target, 1.0) * 0.01;

    const double outputPower = meanSquare (slice, n, c);
    const double seconds = n / rate;
    const double k = std::exp (-seconds / matchAverageSeconds);

    if (matching && locked && holdCounter < 1 && ! matchEnableRamp.isSmoothing() && ! trimRamp.isSmoothing()
        && inputPower > 1.0e-6 && std::isfinite (outputPower))
    {
        inputPowerAverage += (inputPower - inputPowerAverage) * (1.0 - k);
        outputPowerAverage += (outputPower - outputPowerAverage) * (1.0 - k);
    }

    const double wanted = matching ? std::clamp (10.0 * std::log10 (inputPowerAverage / std::max (outputPowerAverage, 1.0e-12)),
                                                 -matchRangeDb, matchRangeDb)
                                   : 0.0;
    const double step = matchSlewDbPerSecond * seconds;
    residualDb += std::clamp (wanted - residualDb, -step, step);
    matchGainRamp.setTargetValue (dbToGain ((float) residualDb));

    float g = matchGainRamp.getCurrentValue();
    for (int i = 0; i < n; ++i)
    {
        g = matchGainRamp.getNextValue();
        for (int ch = 0; ch < c; ++ch)
            slice.getWritePointer (ch)[i] *= g;
    }
    meterAutogain.store (levelDb ((double) g * lastMatchFactor));
    holdCounter = std::max (0, holdCounter - n);
}
} // namespace jx::tape
