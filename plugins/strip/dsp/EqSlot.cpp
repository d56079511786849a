/*
 * Runs a mono or stereo signal in place through one of two equaliser engines, with gradual changes
 * of engine, drive and in/out state. setControls translates one record into both engines'
 * settings, sets the ramps' targets and decides whether an engine crossfade starts, turns round or
 * is skipped. process then cuts the block into short runs, and processRun advances the ramps and
 * the fade counter sample by sample. Both sides read and write active, crossfading, counter and
 * bypassed, so the meaning of these has to stay the same in each.
 */
#include "EqSlot.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace jx::strip
{
namespace
{
// The passive engine is driven this much hotter than the slot's level, and brought back after.
constexpr double passiveHeadroom = 8.0;

// Louder than any programme (+80 dBFS): the engines never see more. The passive circuit does not
// come back from absurd levels (1e12 and up) once its cores have taken them.
constexpr double inputLimit = 1.0e4;

// What an engine is given of an input sample: a non-number counts as silence.
double engineInput (double x) noexcept { return std::isfinite (x) ? std::clamp (x, -inputLimit, inputLimit) : 0.0; }

// Used ahead of std::clamp, which cannot repair a NaN because comparisons with it are false.
// Infinity takes the fallback too: an infinite cal becomes 1, not the upper limit 3.
float finiteOr (float value, float fallback) noexcept { return std::isfinite (value) ? value : fallback; }

// 0.03 s at 48 kHz gives 1440 steps. The minimum of 1 keeps the fade length usable as a divisor.
int rampSteps (double rate, double seconds) noexcept { return std::max ((int) std::lround (seconds * rate), 1); }

vz::BandType bandTypeOf (int shape) noexcept
{
    switch (shape)
    {
        case 1: return vz::BandType::Bell;
        case 2: return vz::BandType::LowShelf;
        case 3: return vz::BandType::HighShelf;
        case 4: return vz::BandType::Notch;
        default: return vz::BandType::None;
    }
}

vz::VersatileEqBand passFilter (vz::BandType type, bool on, float frequency, int slopeChoice) noexcept
{
    static constexpr std::array<int, 4> slopes { 6, 12, 18, 24 };
    vz::VersatileEqBand band;
    band.on = on;
    band.type = type;
    band.frequency = frequency;
    band.gain = 0.0f;
    band.q = 0.7071f;
    // Choice 2 gives 18; the clamp keeps a stray choice inside the array.
    band.slope = slopes[(size_t) std::clamp (slopeChoice, 0, 3)];
    return band;
}

vz::VersatileEqSettings versatileSettings (const EqSlotControls& c) noexcept
{
    vz::VersatileEqSettings s;
    s.model = std::clamp (c.vzmodel, 0, 4);
    s.eqIn = true;      // the slot does its own switching
    s.colorOn = true;
    s.listen = 0;
    s.drive = std::clamp (finiteOr (c.vzdrive, 25.0f) / 100.0f, 0.0f, 1.0f);
    s.supply = std::clamp (finiteOr (c.rail, 1.0f), 0.5f, 1.1f);
    s.unit = std::clamp (c.unit, 1, 8);
    s.pair = std::clamp (finiteOr (c.pair, 0.0f), 0.0f, 1.0f);
    s.highPass = passFilter (vz::BandType::HighPass, c.vzhpon, c.vzhpfreq, c.vzhpslope);
    s.lowPass = passFilter (vz::BandType::LowPass, c.vzlpon, c.vzlpfreq, c.vzlpslope);

    for (size_t i = 0; i < s.bands.size(); ++i)
    {
        const auto& from = c.bands[i];
        const int shape = std::clamp (from.shape, 0, 4);
        auto& band = s.bands[i];
        // Shape 0 turns the band off even when its own switch is on.
        band.on = from.on && shape != 0;
        band.type = bandTypeOf (shape);
        band.frequency = from.freq;
        band.gain = from.gain;
        band.q = from.q;
        band.slope = 12;
        band.dynamic = from.dyn;
        band.threshold = from.thresh;
    }
    return s;
}

// Boosts, cuts and bandwidth are divided by 10, so 5 becomes 0.5, while the frequency fields are
// handed over as they are.
kiv::PassiveEqSettings passiveSettings (const EqSlotControls& c) noexcept
{
    kiv::PassiveEqSettings s;
    s.lowBoost = c.kiveqplowboost / 10.0;
    s.lowAtten = c.kiveqplowatten / 10.0;
    s.lowFreq = c.kiveqplowfreq;
    s.highBoost = c.kiveqphiboost / 10.0;
    s.bandwidth = c.kiveqpbandwidth / 10.0;
    s.highFreq = c.kiveqphifreq;
    s.highAtten = c.kiveqphiatten / 10.0;
    s.highAttenFreq = c.kiveqphiattenfreq;
    s.midLowPeak = c.kivmeqlowpeak / 10.0;
    s.midLowFreq = c.kivmeqlowfreq;
    s.midDip = c.kivmeqdip / 10.0;
    s.midDipFreq = c.kivmeqdipfreq;
    s.midHighPeak = c.kivmeqhipeak / 10.0;
    s.midHighFreq = c.kivmeqhifreq;
    s.core = c.kivcore;
    s.unit = c.unit;
    s.termination = c.kivterm;
    s.feedback = c.kivnfb;
    s.pairDrift = c.pair;
    s.programOn = c.kiveqpin;
    s.midOn = c.kivmeqin;
    s.colorOn = true;
    s.serviceMod500 = c.kivmeq500mod;
    s.secondChannel = false;
    return s;   // the engine brings every field into its range
}
} // namespace

void EqSlot::prepare (double sampleRate, int, int numChannels)
{
    rate = std::isfinite (sampleRate) ? std::clamp (sampleRate, 8000.0, 768000.0) : 48000.0;
    channels = std::clamp (numChannels, 1, 2);
    fadeLength = rampSteps (rate, fadeSeconds);

    versatileLeft.prepare (rate);
    versatileRight.prepare (rate);
    versatileRight.setSecondUnit (true);

    if (passiveEq == nullptr)
        passiveEq = std::make_unique<kiv::PassiveEqEngine>();
    passiveEq->prepare (rate);

    for (auto* ramp : { &driveFactor, &calibration, &driveGain })
        ramp->reset (rampSteps (rate, driveGlideSeconds));
    inOut.reset (rampSteps (rate, fadeSeconds));
    for (auto* ramp : { &driveFactor, &calibration, &driveGain, &inOut })
        ramp->setCurrentAndTargetValue (1.0f);

    counter = 0;
    active = versatileEngine;
    crossfading = bypassed = false;
    firstConfiguration = true;
    // Has to be set before the call below, which would otherwise store the controls and return.
    prepared = true;

    if (controlsStored)
        setControls (stored);
}

void EqSlot::applyPassiveSettings (const Controls& c) noexcept
{
    auto settings = passiveSettings (c);
    passiveEq->setSupply (finiteOr (c.rail, 1.0f));
    passiveEq->setParameters (settings);
}

// Both engines get the settings, heard or not, so a crossfade can begin with the incoming engine
// already set up.
void EqSlot::configureEngines (const Controls& c) noexcept
{
    const auto settings = versatileSettings (c);
    versatileLeft.configure (settings);
    versatileRight.configure (settings);
    applyPassiveSettings (c);
}

void EqSlot::setControls (const Controls& c) noexcept
{
    stored = c;
    controlsStored = true;
    if (! prepared)
        return;

    configureEngines (c);

    // At least 1, because processRun divides by this factor after the engine; a smaller cal is
    // raised to 1.
    const float drive = std::clamp (finiteOr (c.cal, 1.0f), 1.0f, 3.0f);
    // Decibels to linear gain: 6 dB gives about 2, and the limit of 24 dB about 15.8.
    const float passiveDrive = std::pow (10.0f, std::clamp (finiteOr (c.kivdrive, 0.0f), 0.0f, 24.0f) / 20.0f);
    const float in = c.eqin ? 1.0f : 0.0f;
    const int chosen = c.eqmodel == 1 ? passiveEngine : versatileEngine;

    // The first record after prepare has no earlier sound to glide or fade from, so the ramps
    // jump, the engines start from rest and a slot that begins switched out is bypassed at once.
    if (firstConfiguration)
    {
        driveFactor.setCurrentAndTargetValue (drive);
        calibration.setCurrentAndTargetValue (drive);
        driveGain.setCurrentAndTargetValue (passiveDrive);
        inOut.setCurrentAndTargetValue (in);

        versatileLeft.reset();
        versatileRight.reset();
        // Back to rest at the prepared rate, then the settings land at once (a second prepare
        // would do the same but takes the shared valve tables' lock).
        passiveEq->reset();
        applyPassiveSettings (c);

        active = chosen;
        crossfading = false;
        counter = 0;
        bypassed = ! c.eqin;
        firstConfiguration = false;
        return;
    }

    driveFactor.setTargetValue (drive);
    calibration.setTargetValue (drive);
    driveGain.setTargetValue (passiveDrive);
    inOut.setTargetValue (in);

    if (bypassed)
    {
        // Nobody hears either engine: the new one takes over at once.
        active = chosen;
        crossfading = false;
        counter = 0;
    }
    else if (crossfading && chosen == active)
    {
        // Chosen back mid-fade: the fade turns round from where it stands.
        active = 1 - active;
        // Swapping the engines and mirroring the count leaves the mix unchanged. With 1440 steps
        // and counter at 480, the mix is 2/3 old and 1/3 new; after the swap, counter is 960
        // towards the old engine, which is again 2/3.
        counter = fadeLength - counter;
    }
    else if (! crossfading && chosen != active)
    {
        // active stays on the outgoing engine until processRun ends the fade. A fade already
        // heading for the chosen engine matches none of these branches and runs on.
        crossfading = true;
        counter = 0;
    }
}

void EqSlot::process (float* left, float* right, int numSamples) noexcept
{
    if (! prepared || left == nullptr || numSamples <= 0)
        return;

    const int k = right != nullptr && channels == 2 ? 2 : 1;

    // Out means that the fade-out was requested, has ended and has reached zero. The buffers then
    // keep the dry signal, and the ramps and any engine fade stand still.
    if (inOut.getTargetValue() <= 0.5f && ! inOut.isSmoothing() && inOut.getCurrentValue() <= 0.0f)
    {
        bypassed = true;
        return;
    }

    if (bypassed)
    {
        versatileLeft.reset();
        versatileRight.reset();
        bypassed = false;
    }

    // A block of 150 samples is worked as 64, 64 and 22; ramps and fade counter carry on across
    // the runs.
    for (int start = 0; start < numSamples; start += runLength)
        processRun (left + start, k == 2 ? right + start : nullptr, std::min (runLength, numSamples - start), k);
}

void EqSlot::processRun (float* left, float* right, int n, int k) noexcept
{
    using Run = std::array<std::array<double, runLength>, 2>;
    float* const io[2] = { left, right };

    // The gains are stored per sample so that the division after an engine uses exactly the value
    // that multiplied its input, even while the ramps glide.
    std::array<double, runLength> drive {}, passiveGain {};
    Run input {};
    for (int i = 0; i < n; ++i)
    {
        drive[(size_t) i] = driveFactor.getNextValue();
        const double g = driveGain.getNextValue();
        // A drive of 2 and a calibration of 1.5 give 2 * 8 * 1.5 = 24. Both factors are at least
        // 1, so the later division is by 8 or more.
        passiveGain[(size_t) i] = g * passiveHeadroom * calibration.getNextValue();
        for (int ch = 0; ch < k; ++ch)
            input[(size_t) ch][(size_t) i] = io[ch][i];
    }

    // How long each engine runs in this run: the one faded from only until its fade ends.
    const int fading = crossfading ? std::min (n, fadeLength - counter) : 0;
    const int source = active, target = 1 - active;
    std::array<int, 2> runs {};
    if (crossfading)
    {
        // With 1440 steps and counter at 1408, a full run of 64 needs the outgoing engine for 32
        // samples and the incoming one for all 64.
        runs[(size_t) source] = fading;
        runs[(size_t) target] = n;
    }
    else
    {
        runs[(size_t) active] = n;
    }

    std::array<Run, 2> out {};

    if (const int m = runs[versatileEngine]; m > 0)
    {
        auto& y = out[versatileEngine];
        // Both channels are worked even in mono, since the two versatile engines run as a pair;
        // the right one then gets silence and its output is not used.
        for (size_t ch = 0; ch < 2; ++ch)
            for (int i = 0; i < m; ++i)
            {
                y[ch][(size_t) i] = drive[(size_t) i] * engineInput (input[ch][(size_t) i]);
            }
        vz::VersatileEqEngine::processTogether (versatileLeft, &versatileRight, y[0].data(), y[1].data(), m);
        for (size_t ch = 0; ch < 2; ++ch)
            for (int i = 0; i < m; ++i)
                y[ch][(size_t) i] /= drive[(size_t) i];
    }

    if (const int m = runs[passiveEngine]; m > 0)
    {
        auto& y = out[passiveEngine];
        for (int ch = 0; ch < k; ++ch)
            for (int i = 0; i < m; ++i)
                y[(size_t) ch][(size_t) i] = passiveGain[(size_t) i] * engineInput (input[(size_t) ch][(size_t) i]);
        passiveEq->processBlock (y[0].data(), k == 2 ? y[1].data() : nullptr, m, k);
        for (int ch = 0; ch < k; ++ch)
            for (int i = 0; i < m; ++i)
                y[(size_t) ch][(size_t) i] *= 1.0 / passiveGain[(size_t) i];
    }

    for (int i = 0; i < n; ++i)
    {
        std::array<double, 2> y {};
        if (crossfading)
        {
            // Starts at 0, so the first sample of a fade is still wholly the outgoing engine;
            // after the last step the new engine is used alone.
            const double share = (double) counter / (double) fadeLength;
            for (int ch = 0; ch < k; ++ch)
            {
                const double from = out[(size_t) source][(size_t) ch][(size_t) i];
                const double to = out[(size_t) target][(size_t) ch][(size_t) i];
                y[(size_t) ch] = from + (to - from) * share;
            }
            if (++counter >= fadeLength)
            {
                crossfading = false;
                active = target;
                counter = 0;
            }
        }
        else
        {
            for (int ch = 0; ch < k; ++ch)
                y[(size_t) ch] = out[(size_t) active][(size_t) ch][(size_t) i];
        }

        const double v = inOut.getNextValue();
        // Once fully in, the dry sample is left out altogether. This is more than a short cut: x
        // has not passed through engineInput, and 0 times a NaN is still NaN, so the blend would
        // let it through.
        const bool fullyIn = v >= 1.0 && ! inOut.isSmoothing();
        for (int ch = 0; ch < k; ++ch)
        {
            const double x = input[(size_t) ch][(size_t) i];
            io[ch][i] = (float) (fullyIn ? y[(size_t) ch] : (1.0 - v) * x + v * y[(size_t) ch]);
        }
    }
}
} // namespace jx::strip
