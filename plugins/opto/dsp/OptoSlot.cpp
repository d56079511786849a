#include "OptoSlot.h"

#include <algorithm>

namespace jx::opto
{
float OptoSlot::prepare (double sampleRate, int exponent, int maximumBlockSize, float mixPercent)
{
    model.rate = sampleRate;
    oversampler.prepare (2, exponent, OversamplingFilter::polyphaseIir, maximumBlockSize, true);
    const float latency = oversampler.latency();
    mixer.prepare (sampleRate, maximumBlockSize, latency, mixPercent / 100.0f);

    for (size_t ch = 0; ch < work.size(); ++ch)
    {
        work[ch].assign ((size_t) std::max (1, maximumBlockSize), 0.0f);
        channels[ch] = work[ch].data();
    }

    restart (mixPercent);
    return latency;
}

void OptoSlot::restart (float mixPercent) noexcept
{
    const double osr = model.rate * oversampler.factor();
    model.cellL.prepare (model.rate);
    model.cellR.prepare (model.rate);
    model.stageL.prepare (osr);
    model.stageR.prepare (osr);
    model.tilt.reset();

    oversampler.reset();
    mixer.reset (mixPercent / 100.0f);
    for (auto& channel : work)
        std::fill (channel.begin(), channel.end(), 0.0f);

    agGain.reset (model.rate, 0.05);
    resetAutogain();
}

void OptoSlot::resetAutogain()
{
    agGrAverage = 0.0;
    agDryPower = 1.0e-6;
    agWetPower = 1.0e-6;
    agCorrection = 0.0;
    agGain.setCurrentAndTargetValue (1.0f);
}
} // namespace jx::opto
