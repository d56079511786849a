/*
 * Raises a block to a power-of-two multiple of its sample rate and brings it back, either through
 * the framework's IIR stages or through a chain of FIR half-band stages built here. prepare()
 * picks the path and sums the latency. up() returns a view of internal buffers for the caller to
 * change in place, and down() reads those same buffers back into the host block. So each down()
 * belongs to the up() before it, with the same number of samples.
 */
#include "Oversampler.h"

namespace jx
{
Oversampler::Oversampler() = default;
Oversampler::~Oversampler() = default;

void Oversampler::prepare (int numChannels, int newExponent, OversamplingFilter filter, int maximumBlockSize,
                           bool integerLatency)
{
    using Stages = juce::dsp::Oversampling<float>;
    // The exponent is the number of doublings: 0 leaves the rate alone, 4 gives 16 times.
    exponent = juce::jlimit (0, 4, newExponent);
    numChannels = juce::jmax (1, numChannels);
    maximumBlockSize = juce::jmax (1, maximumBlockSize);

    // Both paths are emptied first because up(), down() and reset() choose by whether iirStages is
    // set; a leftover one would hide newly built FIR stages.
    iirStages.reset();
    firStages.clear();
    firBuffers.clear();
    latencySamples = 0.0f;
    padded = false;

    if (filter == OversamplingFilter::polyphaseIir)
    {
        // The framework does its own rounding to a whole latency here, so padLatency() is not used
        // on this path.
        iirStages = std::make_unique<Stages> ((size_t) numChannels, (size_t) exponent, Stages::filterHalfBandPolyphaseIIR, true, integerLatency);
        iirStages->initProcessing ((size_t) maximumBlockSize);
        latencySamples = iirStages->getLatencyInSamples();
        prepared = true;
        return;
    }

    // The framework's "maximum quality" half-bands: stage n takes the framework's transition
    // widths and stop bands, and the latency adds up the way the framework reports it.
    firStages.resize ((size_t) exponent);
    // Without any stage one buffer is still needed, since up() copies the block into it and
    // returns a view of it.
    firBuffers.resize ((size_t) juce::jmax (1, exponent));
    int stageInput = maximumBlockSize;
    for (int n = 0; n < exponent; ++n)
    {
        // The first stage gets half the transition width (0.05 up, 0.06 down) because its band
        // edge lies closest to the signal. Later stages run at higher rates with more room above
        // the signal, so wider and cheaper filters do.
        const auto widthUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
        const auto widthDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        const auto up = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (widthUp, -90.0f + 10.0f * (float) n);
        const auto down = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (widthDown, -75.0f + 10.0f * (float) n);

        auto& stage = firStages[(size_t) n];
        stage.prepare ({ up->getRawCoefficients(), up->getFilterOrder() + 1 },
                       { down->getRawCoefficients(), down->getFilterOrder() + 1 },
                       numChannels, stageInput);

        // Each linear-phase filter delays by half its order, counted at the stage's raised rate;
        // dividing by 2^(n+1) turns that into host samples. Orders of 40 and 30 give 35 samples,
        // which is 17.5 host samples in stage 0 and 8.75 in stage 1.
        const auto stageLatency = static_cast<float> (up->getFilterOrder() + down->getFilterOrder()) * 0.5f;
        latencySamples += stageLatency / static_cast<float> (1 << (n + 1));

        // Buffer n holds the output of stage n, so with blocks of 512 the buffers take 1024, 2048
        // and so on.
        stageInput *= 2;
        firBuffers[(size_t) n].setSize (numChannels, stageInput);
    }

    if (exponent == 0)
        firBuffers[0].setSize (numChannels, maximumBlockSize);

    if (integerLatency)
        padLatency (numChannels, maximumBlockSize);

    prepared = true;
    reset();
}

// The framework's rule for a whole latency: an allpass delay that takes the latency up to the next
// whole sample, or one further when that would leave less than 0.618 samples (the allpass is
// poor at short delays).
void Oversampler::padLatency (int numChannels, int maximumBlockSize)
{
    // A latency of 17.25 needs 0.75 and ends at 18. One of 17.5 needs 0.5, which is too short, so
    // 1.5 is added and it ends at 19. A latency that is whole already gives 1 here and is left as
    // it is.
    auto delay = 1.0f - (latencySamples - std::floor (latencySamples));

    if (juce::approximatelyEqual (delay, 1.0f))
        delay = 0.0f;
    else if (delay < 0.618f)
        delay += 1.0f;

    if (delay <= 0.0f)
        return;

    latencyPadding.prepare (FractionalDelay::Interpolation::thiran, numChannels, maximumBlockSize, delay, 8);
    latencySamples += delay;
    padded = true;
}

juce::dsp::AudioBlock<float> Oversampler::stageBlock (size_t stage, size_t numSamples)
{
    // This is a view, not a copy: writes through it land in the buffer that down() reads, and the
    // next prepare() invalidates it.
    return juce::dsp::AudioBlock<float> (firBuffers[stage]).getSubBlock (0, numSamples);
}

juce::dsp::AudioBlock<float> Oversampler::up (juce::dsp::AudioBlock<float> block)
{
    if (iirStages != nullptr)
        return iirStages->processSamplesUp (block);

    const auto numSamples = block.getNumSamples();
    const auto numInput = juce::jmin (block.getNumChannels(), (size_t) firBuffers[0].getNumChannels());

    if (exponent == 0)
    {
        for (size_t ch = 0; ch < numInput; ++ch)
            firBuffers[0].copyFrom ((int) ch, 0, block.getChannelPointer (ch), (int) numSamples);
        return stageBlock (0, numSamples);
    }

    // The first stage takes the block's channels, the later ones every prepared channel, as
    // the framework's stages do.
    for (size_t ch = 0; ch < numInput; ++ch)
        firStages[0].up ((int) ch, block.getChannelPointer (ch), firBuffers[0].getWritePointer ((int) ch), (int) numSamples);

    auto stageSamples = numSamples * 2;
    for (size_t n = 1; n < firStages.size(); ++n)
    {
        // The count passed is the stage's input length; it writes twice as many samples.
        for (int ch = 0; ch < firBuffers[n].getNumChannels(); ++ch)
            firStages[n].up (ch, firBuffers[n - 1].getReadPointer (ch), firBuffers[n].getWritePointer (ch), (int) stageSamples);
        stageSamples *= 2;
    }
    return stageBlock (firStages.size() - 1, stageSamples);
}

void Oversampler::down (juce::dsp::AudioBlock<float> block)
{
    if (iirStages != nullptr)
    {
        iirStages->processSamplesDown (block);
        return;
    }

    const auto numSamples = block.getNumSamples();
    const auto numOutput = juce::jmin (block.getNumChannels(), (size_t) firBuffers[0].getNumChannels());

    if (exponent == 0)
    {
        block.getSubsetChannelBlock (0, numOutput).copyFrom (stageBlock (0, numSamples).getSubsetChannelBlock (0, numOutput));
        return;
    }

    for (size_t n = firStages.size() - 1; n > 0; --n)
    {
        // The count here is the stage's output length. With two stages and 64 host samples, stage
        // 1 turns 256 samples into 128, and stage 0 then turns those into 64.
        const auto outSamples = numSamples << (n);
        for (int ch = 0; ch < firBuffers[n].getNumChannels(); ++ch)
            firStages[n].down (ch, firBuffers[n].getReadPointer (ch), firBuffers[n - 1].getWritePointer (ch), (int) outSamples);
    }

    for (size_t ch = 0; ch < numOutput; ++ch)
        firStages[0].down ((int) ch, firBuffers[0].getReadPointer ((int) ch), block.getChannelPointer (ch), (int) numSamples);

    // The padding runs last, at the host rate, because its delay was worked out in host samples.
    if (padded)
        for (size_t ch = 0; ch < numOutput; ++ch)
            latencyPadding.process ((int) ch, block.getChannelPointer (ch), block.getChannelPointer (ch), (int) numSamples);
}

void Oversampler::reset()
{
    if (iirStages != nullptr)
        iirStages->reset();

    for (auto& stage : firStages)
        stage.reset();

    latencyPadding.reset();

    for (auto& buffer : firBuffers)
        buffer.clear();
}

void Oversampler::setSimdPath (SimdPath path) noexcept
{
    // This reaches only the stages that exist now. prepare() builds new ones, and on the IIR path
    // there are none.
    for (auto& stage : firStages)
        stage.setSimdPath (path);
}
} // namespace jx
