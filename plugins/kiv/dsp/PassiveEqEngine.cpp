/*
 * Runs one or two audio channels through two complete sets of circuits, one audible and one spare,
 * so that switch changes crossfade while pots and core glide on shared ramps. setParameters
 * retargets the ramps and, for a new structure, copies the audible set into the spare,
 * reconfigures it and starts the crossfade. Processing cuts the audio into short runs bounded by
 * control ticks; finishRun then mixes, recovers from non-finite output, declicks and advances the
 * crossfade. prepare must come before setParameters takes effect on the circuits, and the ramps do
 * not tick until both have been called.
 */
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

// The order here must match the indices that applyControls uses on ramps (lowBoost, lowAtten and
// so on); a swapped pair would send one pot's value to another control.
std::array<double, PassiveEqEngine::rampCount> PassiveEqEngine::rampValues (const PassiveEqSettings& s) noexcept
{
    return { s.lowBoost, s.lowAtten, s.highBoost, s.bandwidth, s.highAtten, s.midLowPeak, s.midDip, s.midHighPeak, s.core };
}

void PassiveEqEngine::prepare (double rate)
{
    sampleRate = std::isfinite (rate) ? std::clamp (rate, 8000.0, 768000.0) : 48000.0;
    // At least one sample, because finishRun divides by crossfadeLength.
    rampLength = crossfadeLength = std::max (1, (int) std::lround (sampleRate * fadeSeconds));
    declickCoeff = SlopeDeclick::coefficientFor (sampleRate, declickSeconds);

    for (auto& instance : channels)
        for (auto& c : instance)
            c.prepare (sampleRate);

    restart();
    prepared = true;
}

void PassiveEqEngine::reset() noexcept
{
    for (auto& instance : channels)
        for (auto& c : instance)
            c.resetCircuit();

    restart();
}

// Forgets the crossfade, the ramp timing and the declick state but leaves the circuits' controls
// alone. With initialised cleared, the next setParameters jumps the ramps and configures both
// instances instead of gliding from old values. A crossfadePosition equal to crossfadeLength means
// idle, so prepare sets the length before calling this.
void PassiveEqEngine::restart() noexcept
{
    fromInstance = 0;
    toInstance = 1;
    crossfadePosition = crossfadeLength;
    tickCounter = 0;
    declick = {};
    initialised = crossfading = restarted = false;
}

// Both instances get the gain, so a crossfade does not change the supply; a non-finite gain counts
// as 1.
void PassiveEqEngine::setSupply (double gain) noexcept
{
    const double g = std::isfinite (gain) ? gain : 1.0;
    for (auto& instance : channels)
        for (auto& c : instance)
            c.supply = g;
}

void PassiveEqEngine::setParameters (PassiveEqSettings& s) noexcept
{
    // Written back through the reference, so the caller sees the normalised settings too.
    s = s.normalised();
    // Before prepare the settings are only stored; no circuit is touched.
    if (! prepared)
    {
        lastSettings = s;
        return;
    }

    const auto values = rampValues (s);
    if (! initialised)
    {
        // The first settings after a restart apply at once, without ramp or crossfade, to both
        // instances.
        initialised = true;
        for (int i = 0; i < rampCount; ++i)
            ramps[(size_t) i].jumpTo (values[(size_t) i]);
        for (int k = 0; k < 2; ++k)
        {
            instanceSettings[(size_t) k] = s;
            holdRebuilds (k, true);
            applyStructure (s, k);
            applyControls (k);
            holdRebuilds (k, false);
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

    // A crossfade is needed only if the structure changed and the running crossfade, if there is
    // one, is not already heading for it.
    if (! s.sameStructure (lastSettings)
        && (! crossfading || ! s.sameStructure (instanceSettings[(size_t) toInstance])))
    {
        if (crossfading && s.sameStructure (instanceSettings[(size_t) fromInstance]))
        {
            // The user went back: the crossfade reverses from where it stands.
            std::swap (fromInstance, toInstance);
            // Mirroring the position keeps the mix continuous. With a length of 100 at position 30
            // the new circuit has weight 0.3; after the swap the old one is the target at position
            // 70, weight 0.7, which is the same blend.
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
    // Only two instances exist, so interrupting a crossfade means dropping one of its circuits,
    // and the louder one is kept. With a length of 100, position 60 keeps the newer circuit and
    // position 40 the older.
    if (crossfading && 2 * crossfadePosition >= crossfadeLength)
        fromInstance = toInstance;   // past half-way the newer instance is the base
    toInstance = 1 - fromInstance;

    // The copy carries the element states along with the controls, so the new circuit starts from
    // where the audible one stands rather than from rest. It has to precede applyStructure and
    // applyControls, which it would otherwise overwrite.
    channels[(size_t) toInstance] = channels[(size_t) fromInstance];
    instanceSettings[(size_t) toInstance] = s;
    holdRebuilds (toInstance, true);
    applyStructure (s, toInstance);
    applyControls (toInstance);
    holdRebuilds (toInstance, false);
    // A crossfade begun from a single circuit starts at weight 0 and makes no step. An interrupted
    // one collapses from a blend to one circuit, so finishRun has to hand that step to the
    // declickers.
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

// Brackets a batch of changes on both channels of an instance; without the closing call with
// false, the noted rebuilds would stay pending.
void PassiveEqEngine::holdRebuilds (int instance, bool hold) noexcept
{
    for (auto& c : channels[(size_t) instance])
    {
        if (hold)
            c.beginChanges();
        else
            c.endChanges();
    }
}

// Switch positions come from the instance's own settings and pot values from the shared ramps, so
// during a crossfade the two circuits differ in structure but follow the same pots.
void PassiveEqEngine::applyControls (int instance) noexcept
{
    const auto& s = instanceSettings[(size_t) instance];
    for (auto& c : channels[(size_t) instance])
    {
        c.setProgramControls (ramps[lowBoost].current, ramps[lowAtten].current, s.lowFreq, ramps[highBoost].current,
                              ramps[bandwidth].current, s.highFreq, ramps[highAtten].current, s.highAttenFreq);
        c.setMidControls (ramps[midLowPeak].current, s.midLowFreq, ramps[midDip].current, s.midDipFreq,
                          ramps[midHighPeak].current, s.midHighFreq);
        // applyCore reads this field, so it is set first.
        c.core = ramps[core].current;
        c.applyCore();
    }
}

void PassiveEqEngine::tickRamps() noexcept
{
    for (auto& r : ramps)
        r.advance (tickLength);
    // Pots and core often change together: each network is rebuilt once a tick, not per change.
    holdRebuilds (fromInstance, true);
    applyControls (fromInstance);
    holdRebuilds (fromInstance, false);
    // Outside a crossfade the spare circuit may go stale, since startCrossfade overwrites it
    // before it is heard.
    if (crossfading)
    {
        holdRebuilds (toInstance, true);
        applyControls (toInstance);
        holdRebuilds (toInstance, false);
    }
}

void PassiveEqEngine::process (double& left, double& right, int channelCount) noexcept
{
    processBlock (&left, &right, 1, channelCount);
}

void PassiveEqEngine::processBlock (double* left, double* right, int numSamples, int channelCount) noexcept
{
    // A null right buffer forces one channel, whatever channelCount says.
    const int n = right == nullptr ? 1 : std::clamp (channelCount, 1, 2);
    double* const samples[2] = { left, right };

    for (int start = 0; start < numSamples;)
    {
        // A run ends where the controls tick or a crossfade ends, so that within it every
        // sample sees the same circuits.
        if (initialised && tickCounter-- < 1)
        {
            // The counter holds the samples left before the next tick, less the one being handled.
            // If tickLength were 32, a tick sets 31, a run of 16 leaves 16, the next run of 16
            // leaves 0, and the run after that ticks again.
            tickCounter = tickLength - 1;
            tickRamps();
        }
        int length = std::min (numSamples - start, PassiveEqChannel::maxRun);
        if (initialised)
            length = std::min (length, tickCounter + 1);
        if (crossfading)
            length = std::min (length, crossfadeLength - crossfadePosition);
        // Reversing a crossfade before its first sample puts crossfadePosition at crossfadeLength,
        // so the limit above becomes 0. One sample then still runs, at weight 1, and ends the
        // crossfade; a length of 0 would never advance the loop.
        length = std::max (1, length);
        if (initialised)
            tickCounter -= length - 1;

        processRun (samples, start, length, n);
        start += length;
    }
}

void PassiveEqEngine::processPair (PassiveEqEngine& a, PassiveEqEngine& b, double* first, double* second, int numSamples) noexcept
{
    // Side by side only while the runs of both end at the same samples: neither crossfades (no
    // crossfade starts within a block) and their controls tick together.
    if (! (a.initialised && b.initialised) || a.crossfading || b.crossfading || a.tickCounter != b.tickCounter)
    {
        a.processBlock (first, nullptr, numSamples, 1);
        b.processBlock (second, nullptr, numSamples, 1);
        return;
    }

    double* const samplesA[1] = { first };
    double* const samplesB[1] = { second };
    for (int start = 0; start < numSamples;)
    {
        for (auto* e : { &a, &b })
            if (e->tickCounter-- < 1)
            {
                e->tickCounter = tickLength - 1;
                e->tickRamps();
            }
        // One counter serves for both engines, since they were equal on entry and change in step.
        const int length = std::max (1, std::min ({ numSamples - start, PassiveEqChannel::maxRun, a.tickCounter + 1 }));
        a.tickCounter -= length - 1;
        b.tickCounter -= length - 1;

        RunSamples xa, xb, ya, yb;
        loadRun (samplesA, start, length, 1, xa);
        loadRun (samplesB, start, length, 1, xb);
        // The circuits work in place, so the input is kept apart in case finishRun must run part
        // of it again.
        std::copy (xa[0], xa[0] + length, ya[0]);
        std::copy (xb[0], xb[0] + length, yb[0]);
        PassiveEqChannel* const group[2] = { &a.channels[(size_t) a.fromInstance][0], &b.channels[(size_t) b.fromInstance][0] };
        double* const io[2] = { ya[0], yb[0] };
        PassiveEqChannel::processGroup (group, io, 2, length);

        // The same buffer stands in for faded, which is read only during a crossfade.
        a.finishRun (samplesA, start, length, 1, xa, ya, ya);
        b.finishRun (samplesB, start, length, 1, xb, yb, yb);
        start += length;
    }
}

void PassiveEqEngine::loadRun (const double* const* samples, int start, int length, int n, RunSamples& x) noexcept
{
    // Inputs that are not finite are taken as 0.
    for (int i = 0; i < n; ++i)
        for (int t = 0; t < length; ++t)
        {
            const double in = samples[i][start + t];
            x[i][t] = std::isfinite (in) ? in : 0.0;
        }
}

// Runs samples from to from + count - 1 of one instance, for all n channels when onlyChannel is
// negative, otherwise for that channel alone. finishRun uses the second form to redo the rest of a
// run after a reset.
void PassiveEqEngine::runInstance (int instance, const RunSamples& x, RunSamples& out, int from, int count, int n, int onlyChannel) noexcept
{
    auto& pair = channels[(size_t) instance];
    // Only the channels that run take their input again: the other one keeps its results.
    for (int i = 0; i < n; ++i)
        if (onlyChannel < 0 || i == onlyChannel)
            for (int t = from; t < from + count; ++t)
                out[i][t] = x[i][t];
    if (onlyChannel >= 0)
    {
        double* const io[1] = { out[onlyChannel] + from };
        PassiveEqChannel::processRun (pair[(size_t) onlyChannel], nullptr, io, count);
    }
    else
    {
        double* const io[2] = { out[0] + from, out[1] + from };
        PassiveEqChannel::processRun (pair[0], n == 2 ? &pair[1] : nullptr, io, count);
    }
}

void PassiveEqEngine::processRun (double* const* samples, int start, int length, int n) noexcept
{
    RunSamples x, y, faded;
    loadRun (samples, start, length, n, x);

    if (crossfading)
    {
        // Both circuits of every channel at once: four independent lanes keep the processor
        // busier than two runs of two.
        PassiveEqChannel* group[4];
        double* io[4];
        for (int i = 0; i < n; ++i)
        {
            for (int t = 0; t < length; ++t)
                y[i][t] = faded[i][t] = x[i][t];
            // The audible circuits fill the first n slots and the targets the next n: for stereo,
            // from-left, from-right, to-left, to-right.
            group[i] = &channels[(size_t) fromInstance][(size_t) i];
            group[n + i] = &channels[(size_t) toInstance][(size_t) i];
            io[i] = y[i];
            io[n + i] = faded[i];
        }
        PassiveEqChannel::processGroup (group, io, 2 * n, length);
    }
    else
    {
        runInstance (fromInstance, x, y, 0, length, n, -1);
    }
    finishRun (samples, start, length, n, x, y, faded);
}

// The run's results (y from the audible circuit, faded from the one a crossfade heads for) mixed,
// checked, declicked and written.
void PassiveEqEngine::finishRun (double* const* samples, int start, int length, int n, const RunSamples& x, RunSamples& y,
                                 RunSamples& faded) noexcept
{
    // Reads y and faded at the time of the call, so samples recomputed after a reset are picked up
    // later in the same loop. The weight starts at 0 and normally stops one step short of 1: with
    // a length of 100 the last sample gets 0.99, and the next run uses the target alone.
    const auto mix = [&] (int i, int t) {
        if (! crossfading)
            return y[i][t];
        const double w = std::clamp ((double) (crossfadePosition + t) / crossfadeLength, 0.0, 1.0);
        return y[i][t] + (faded[i][t] - y[i][t]) * w;
    };

    double out[2][PassiveEqChannel::maxRun];
    bool restartedAt[2][PassiveEqChannel::maxRun] {};
    for (int i = 0; i < n; ++i)
    {
        for (int t = 0; t < length; ++t)
        {
            out[i][t] = mix (i, t);
            // A bad value in the target circuit is caught even at weight 0, because infinity or
            // NaN times 0 is NaN.
            if (std::isfinite (out[i][t]))
                continue;

            // Whatever went non-finite may sit in a network or core state: start that channel
            // over, or it would stay silent until the next prepare; the rest of the run then
            // continues from rest, as it would have sample by sample.
            out[i][t] = 0.0;
            restartedAt[i][t] = true;
            // By now the circuits have already processed the whole run, so their state lies beyond
            // sample t. Both go back to rest, and the samples after t are run again from the saved
            // input.
            channels[(size_t) fromInstance][(size_t) i].resetCircuit();
            if (crossfading)
                channels[(size_t) toInstance][(size_t) i].resetCircuit();
            if (t + 1 < length)
            {
                runInstance (fromInstance, x, y, t + 1, length - t - 1, n, i);
                if (crossfading)
                    runInstance (toInstance, x, faded, t + 1, length - t - 1, n, i);
            }
        }
    }

    // Time is the outer loop because restarted is shared: every channel must take its jump at the
    // same sample before the flag is cleared. Within a sample the order is clear, jump, then
    // process.
    for (int t = 0; t < length; ++t)
    {
        for (int i = 0; i < n; ++i)
            if (restartedAt[i][t])
                declick[(size_t) i].clear();   // the reset channel's output starts afresh

        if (restarted)
        {
            for (int i = 0; i < n; ++i)
                declick[(size_t) i].jumpTo (out[i][t]);
            restarted = false;
        }

        for (int i = 0; i < n; ++i)
            samples[i][start + t] = declick[(size_t) i].process (out[i][t], declickCoeff);
    }

    if (crossfading)
    {
        crossfadePosition += length;
        if (crossfadePosition >= crossfadeLength)
        {
            // The target becomes the audible circuit and the other instance the spare for the next
            // change.
            fromInstance = toInstance;
            toInstance = 1 - toInstance;
            crossfadePosition = crossfadeLength;
            crossfading = false;
        }
    }
}

// Takes the largest value over both channels, including the target circuits while they are part of
// the mix.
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
