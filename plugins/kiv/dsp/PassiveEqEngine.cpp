#include "plugins/kiv/dsp/PassiveEqEngine.h"

#include <algorithm>
#include <cmath>

namespace jx::kiv
{
PassiveEqEngine::PassiveEqEngine()
{
    const auto values = rampValues (lastSettings);
    for (int i = 0; i < rampCount; ++i)
        ramps[(size_t) i].jumpTo (values[(size_t) i]);
}

std::array<double, PassiveEqEngine::rampCount> PassiveEqEngine::rampValues (const PassiveEqSettings& s) noexcept
{
    return { s.lowBoost, s.lowAtten, s.highBoost, s.bandwidth, s.highAtten, s.midLowPeak, s.midDip, s.midHighPeak, s.core };
}

void PassiveEqEngine::prepare (double rate)
{
    sampleRate = std::isfinite (rate) ? std::clamp (rate, 8000.0, 768000.0) : 48000.0;
    rampLength = crossfadeLength = std::max (1, (int) std::lround (sampleRate * fadeSeconds));
    declickCoeff = std::exp (-1.0 / (sampleRate * declickSeconds));

    for (auto& instance : channels)
        for (auto& c : instance)
            c.prepare (sampleRate);

    fromInstance = 0;
    toInstance = 1;
    crossfadePosition = crossfadeLength;
    tickCounter = 0;
    declick = {};
    initialised = crossfading = restarted = false;
    prepared = true;
}

void PassiveEqEngine::setSupply (double gain) noexcept
{
    const double g = std::isfinite (gain) ? gain : 1.0;
    for (auto& instance : channels)
        for (auto& c : instance)
            c.supply = g;
}

void PassiveEqEngine::setParameters (PassiveEqSettings& s) noexcept
{
    s = s.normalised();
    if (! prepared)
    {
        lastSettings = s;
        return;
    }

    const auto values = rampValues (s);
    if (! initialised)
    {
        initialised = true;
        for (int i = 0; i < rampCount; ++i)
            ramps[(size_t) i].jumpTo (values[(size_t) i]);
        for (int k = 0; k < 2; ++k)
        {
            instanceSettings[(size_t) k] = s;
            applyStructure (s, k);
            applyControls (k);
        }
        crossfadePosition = crossfadeLength;
        fromInstance = 0;
        toInstance = 1;
        crossfading = false;
        lastSettings = s;
        return;
    }

    for (int i = 0; i < rampCount; ++i)
        ramps[(size_t) i].retarget (values[(size_t) i], rampLength);

    if (! s.sameStructure (lastSettings)
        && (! crossfading || ! s.sameStructure (instanceSettings[(size_t) toInstance])))
    {
        if (crossfading && s.sameStructure (instanceSettings[(size_t) fromInstance]))
        {
            // The user went back: the crossfade reverses from where it stands.
            std::swap (fromInstance, toInstance);
            crossfadePosition = crossfadeLength - crossfadePosition;
        }
        else
        {
            startCrossfade (s);
        }
    }
    lastSettings = s;
}

void PassiveEqEngine::startCrossfade (const PassiveEqSettings& s) noexcept
{
    const bool wasCrossfading = crossfading;
    if (crossfading && 2 * crossfadePosition >= crossfadeLength)
        fromInstance = toInstance;   // past half-way the newer instance is the base
    toInstance = 1 - fromInstance;

    channels[(size_t) toInstance] = channels[(size_t) fromInstance];
    instanceSettings[(size_t) toInstance] = s;
    applyStructure (s, toInstance);
    applyControls (toInstance);
    restarted = wasCrossfading;
    crossfadePosition = 0;
    crossfading = true;
}

void PassiveEqEngine::applyStructure (const PassiveEqSettings& s, int instance) noexcept
{
    for (int i = 0; i < 2; ++i)
    {
        auto& c = channels[(size_t) instance][(size_t) i];
        c.programOn = s.programOn;
        c.midOn = s.midOn;
        c.colorOn = s.colorOn;
        // The right channel of a stereo engine drifts towards the partner unit; an engine that
        // serves the second channel of a pair drifts its only channel.
        const double drift = (i == 1 || s.secondChannel) ? s.pairDrift : 0.0;
        c.setTolerances (s.unit, drift);
        c.setServiceMod500 (s.serviceMod500);
        c.setTermination (s.termination);
        c.setFeedback (s.feedback);
    }
}

void PassiveEqEngine::applyControls (int instance) noexcept
{
    const auto& s = instanceSettings[(size_t) instance];
    for (auto& c : channels[(size_t) instance])
    {
        c.setProgramControls (ramps[lowBoost].current, ramps[lowAtten].current, s.lowFreq, ramps[highBoost].current,
                              ramps[bandwidth].current, s.highFreq, ramps[highAtten].current, s.highAttenFreq);
        c.setMidControls (ramps[midLowPeak].current, s.midLowFreq, ramps[midDip].current, s.midDipFreq,
                          ramps[midHighPeak].current, s.midHighFreq);
        c.core = ramps[core].current;
        c.applyCore();
    }
}

void PassiveEqEngine::tickRamps() noexcept
{
    for (auto& r : ramps)
        r.advance (tickLength);
    applyControls (fromInstance);
    if (crossfading)
        applyControls (toInstance);
}

void PassiveEqEngine::process (double& left, double& right, int channelCount) noexcept
{
    if (initialised && tickCounter-- < 1)
    {
        tickCounter = tickLength - 1;
        tickRamps();
    }

    const int n = std::clamp (channelCount, 1, 2);
    double* samples[2] = { &left, &right };
    double y[2] = {};
    const double w = crossfading ? std::clamp ((double) crossfadePosition / crossfadeLength, 0.0, 1.0) : 0.0;

    double x[2] = { 0.0, 0.0 };
    for (int i = 0; i < n; ++i)
        x[i] = std::isfinite (*samples[i]) ? *samples[i] : 0.0;

    auto& from = channels[(size_t) fromInstance];
    auto& to = channels[(size_t) toInstance];
    const auto run = [n, &x] (std::array<PassiveEqChannel, 2>& instance, double* out) {
        out[0] = x[0];
        out[1] = x[1];
        if (n == 2)
            PassiveEqChannel::processPair (instance[0], instance[1], out[0], out[1]);
        else
            out[0] = instance[0].processSample (out[0]);
    };

    run (from, y);
    if (crossfading)
    {
        double faded[2];
        run (to, faded);
        for (int i = 0; i < n; ++i)
            y[i] += (faded[i] - y[i]) * w;
    }

    for (int i = 0; i < n; ++i)
    {
        if (! std::isfinite (y[i]))
        {
            // Whatever went non-finite may sit in a network or core state: start that channel
            // over, or it would stay silent until the next prepare.
            y[i] = 0.0;
            declick[(size_t) i] = {};
            from[(size_t) i].resetCircuit();
            if (crossfading)
                to[(size_t) i].resetCircuit();
        }
    }

    if (restarted)
    {
        for (int i = 0; i < n; ++i)
            if (declick[(size_t) i].valid)
                declick[(size_t) i].correction = declick[(size_t) i].previousOut + declick[(size_t) i].previousStep - y[i];
        restarted = false;
    }

    for (int i = 0; i < n; ++i)
    {
        auto& d = declick[(size_t) i];
        const double out = y[i] + d.correction;
        d.correction *= declickCoeff;
        if (d.correction != 0.0 && std::abs (d.correction) < 1.0e-30)
            d.correction = 0.0;   // decayed: keep it off denormals
        if (d.valid)
            d.previousStep = out - d.previousOut;
        else
            d.valid = true;
        d.previousOut = out;
        *samples[i] = out;
    }

    if (crossfading && ++crossfadePosition >= crossfadeLength)
    {
        fromInstance = toInstance;
        toInstance = 1 - toInstance;
        crossfadePosition = crossfadeLength;
        crossfading = false;
    }
}

double PassiveEqEngine::filterSaturation() const noexcept
{
    double largest = 0.0;
    for (int i = 0; i < 2; ++i)
    {
        largest = std::max (largest, channels[(size_t) fromInstance][(size_t) i].filterSaturation());
        if (crossfading)
            largest = std::max (largest, channels[(size_t) toInstance][(size_t) i].filterSaturation());
    }
    return largest;
}

double PassiveEqEngine::ironSaturation() const noexcept
{
    double largest = 0.0;
    for (int i = 0; i < 2; ++i)
    {
        largest = std::max (largest, channels[(size_t) fromInstance][(size_t) i].ironSaturation());
        if (crossfading)
            largest = std::max (largest, channels[(size_t) toInstance][(size_t) i].ironSaturation());
    }
    return largest;
}
} // namespace jx::kiv
