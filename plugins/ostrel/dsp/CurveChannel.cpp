/*
 * Manages the two curve states of one channel and the fades between them. prepare sets the
 * rate-dependent coefficients and marks the channel uninitialised; the first update then loads
 * state 0 without a fade. Later updates reconfigure the active state, or load the other one and
 * start a crossfade that processSample counts down.
 */
#include "CurveChannel.h"

#include "CurveMath.h"

#include <cmath>

namespace jx::ostrel
{
void CurveChannel::prepare (double sampleRate) noexcept
{
    // The rate is a divisor below, so zero, negative and non-finite rates fall back to 96 kHz.
    rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 96000.0;

    for (auto& s : states)
    {
        constexpr double twoPi = 6.283185307179586;
        s.rate = rate;
        s.coef80Hz = 1.0 - std::exp (-twoPi * 80.0 / rate);
        s.coef35Hz = 1.0 - std::exp (-twoPi * 35.0 / rate);
        s.coef10ms = 1.0 - std::exp (-1.0 / (0.01 * rate));
        s.coef50ms = 1.0 - std::exp (-1.0 / (0.05 * rate));
        for (auto& stage : s.stages)
            stage.envelopeCoef = s.coef10ms;
        s.cornerScale = 1.0;
        s.bandLowCoef = 1.0 - std::exp (-twoPi * 3200.0 / rate);
        s.bandHighCoef = 1.0 - std::exp (-twoPi * 9500.0 / rate);
        s.reset();
    }

    length = (int) (0.03 * rate);
    remaining = 0;
    crossDetector = 0.0;
    linkCurrent = linkTarget = 0.0;
    initialised = false;
}

void CurveChannel::update (const CurveSettings& settings) noexcept
{
    const auto s = sanitised (settings);
    const int curve = curveIndexFor (s.ratioIndex, s.british);

    if (! initialised)
    {
        initialised = true;
        active = 0;
        states[0].loadCurve (*this, s, curve);
        states[0].configure (*this, s, true);
        remaining = 0;
        return;
    }

    if (curve != lastCurve || s.british != lastBritish || ! (tolerances == lastTolerances))
    {
        // The state that dominates the output now hands its gain reduction on.
        int from = active;
        // At 96 kHz the fade lasts 2880 samples. With 2000 remaining, 880 have passed and the old
        // state still weighs 0.69, so it hands over and the newer state is reloaded.
        if (remaining > 0 && length - remaining < remaining)
            from = 1 - active;

        const int next = 1 - from;
        const double heldDb = fastGainToDb (states[(std::size_t) from].gain);

        auto& n = states[(std::size_t) next];
        n.reset();
        n.loadCurve (*this, s, curve);
        n.configure (*this, s, true);
        // Set last, so that reset and configure cannot overwrite it. The cap at 0 dB keeps a gain
        // above unity from being handed on.
        n.gain = fastDbToGain (std::min (heldDb, 0.0));

        active = next;
        remaining = length;
    }

    // The fading state is not configured here; it finishes with the settings it had.
    mutableActive().configure (*this, s, false);
}

void CurveChannel::linkImage (CurveChannel& left, CurveChannel& right) noexcept
{
    // With 3 dB on the left and 5 dB on the right, both sides go to 5 dB.
    const double reduction = std::max ({ 0.0, left.activeState().reductionDb(), right.activeState().reductionDb() });
    const double gain = fastDbToGain (-reduction);

    for (auto* channel : { &left, &right })
    {
        channel->mutableActive().gain = gain;
        if (channel->remaining > 0)
            channel->states[(std::size_t) (1 - channel->active)].gain = gain;
    }
}

void CurveChannel::setSupplyGain (double gain) noexcept
{
    // Finiteness is tested first because std::clamp would let a NaN through; infinity becomes 1,
    // not 2.
    supply = std::isfinite (gain) ? std::clamp (gain, 0.0, maximumSupply) : 1.0;
}
} // namespace jx::ostrel
