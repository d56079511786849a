/*
 * Brings one slot to its starting state: prepare sizes the buffers and fixes both rates, restart
 * returns to rest at those rates, and both end by forgetting the autogain.
 */
#include "OptoSlot.h"

namespace jx::opto
{
float OptoSlot::prepare (double sampleRate, int exponent, int maximumBlockSize, float mixPercent)
{
    // Exponent 2 at 48000 Hz runs the colour stages at 192000 Hz.
    const double osr = sampleRate * (1 << exponent);
    model.rate = sampleRate;
    oversamplingRate = osr;
    model.cellL.prepare (sampleRate);
    model.cellR.prepare (sampleRate);
    model.stageL.prepare (osr);
    model.stageR.prepare (osr);
    model.tilt.reset();

    oversampler.prepare (2, exponent, OversamplingFilter::polyphaseIir, maximumBlockSize, true);
    const float latency = oversampler.latency();
    mixer.prepare (sampleRate, maximumBlockSize, latency, mixPercent / 100.0f);

    for (size_t ch = 0; ch < work.size(); ++ch)
    {
        work[ch].assign ((size_t) std::max (1, maximumBlockSize), 0.0f);
        // Taken after assign, which may move the storage.
        channels[ch] = work[ch].data();
    }

    agGain.reset (sampleRate, 0.05);
    resetAutogain();
    return latency;
}

void OptoSlot::restart() noexcept
{
    model.cellL.prepare (model.rate);
    model.cellR.prepare (model.rate);
    model.stageL.prepare (oversamplingRate);
    model.stageR.prepare (oversamplingRate);
    // Also voids the remembered tilt, so the next setTilt recomputes the coefficients even for an
    // unchanged dB value.
    model.tilt.reset();
    oversampler.reset();
    mixer.reset();
    resetAutogain();
}

void OptoSlot::resetAutogain()
{
    agGrAverage = 0.0;
    // Equal, non-zero powers start the dry/wet ratio at 1, or 0 dB.
    agDryPower = 1.0e-6;
    agWetPower = 1.0e-6;
    agCorrection = 0.0;
    agGain.setCurrentAndTargetValue (1.0f);
}
} // namespace jx::opto
