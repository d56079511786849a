/*
 * Brings a settings block into range and decides whether two blocks can share one circuit. The
 * comparison reads fields as they stand, so both blocks should be normalised first.
 */
#include "plugins/kiv/dsp/PassiveEqSettings.h"

#include <algorithm>
#include <cmath>

namespace jx::kiv
{
namespace
{
// The finite test has to come first, because clamp passes NaN through. Infinities take the
// fallback too, not the nearer end.
double unitRange (double v, double fallback) noexcept
{
    return std::isfinite (v) ? std::clamp (v, 0.0, 1.0) : fallback;
}

// Drift counts in steps of 1/64, rounded: 0.5 and 0.505 both give 32, while 0.51 gives 33 and so a
// different structure.
long driftStep (double pairDrift) noexcept
{
    return std::lround (pairDrift * 64.0);
}
} // namespace

PassiveEqSettings PassiveEqSettings::normalised() const noexcept
{
    PassiveEqSettings s = *this;
    s.lowBoost = unitRange (lowBoost, 0.0);
    s.lowAtten = unitRange (lowAtten, 0.0);
    s.highBoost = unitRange (highBoost, 0.0);
    s.bandwidth = unitRange (bandwidth, 0.5);
    s.highAtten = unitRange (highAtten, 0.0);
    s.midLowPeak = unitRange (midLowPeak, 0.0);
    s.midDip = unitRange (midDip, 0.0);
    s.midHighPeak = unitRange (midHighPeak, 0.0);
    s.pairDrift = unitRange (pairDrift, 0.0);
    s.core = std::isfinite (core) ? std::clamp (core, 0.25, 4.0) : 1.0;

    s.lowFreq = std::clamp (lowFreq, 0, 3);
    s.highFreq = std::clamp (highFreq, 0, 6);
    s.highAttenFreq = std::clamp (highAttenFreq, 0, 2);
    s.midLowFreq = std::clamp (midLowFreq, 0, 4);
    s.midDipFreq = std::clamp (midDipFreq, 0, 10);
    s.midHighFreq = std::clamp (midHighFreq, 0, 4);
    s.unit = std::clamp (unit, 1, 8);
    s.termination = std::clamp (termination, 0, 2);
    s.feedback = std::clamp (feedback, 0, 4);
    return s;
}

// The pots and the core factor are left out, since they glide on ramps and need no new circuit.
bool PassiveEqSettings::sameStructure (const PassiveEqSettings& o) const noexcept
{
    return lowFreq == o.lowFreq && highFreq == o.highFreq && highAttenFreq == o.highAttenFreq
        && midLowFreq == o.midLowFreq && midDipFreq == o.midDipFreq && midHighFreq == o.midHighFreq
        && unit == o.unit && termination == o.termination && feedback == o.feedback
        && driftStep (pairDrift) == driftStep (o.pairDrift) && programOn == o.programOn && midOn == o.midOn
        && colorOn == o.colorOn && serviceMod500 == o.serviceMod500 && secondChannel == o.secondChannel;
}
} // namespace jx::kiv
