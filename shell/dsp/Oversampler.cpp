/*
 * Raises a block of audio to as much as 16 times the host rate through a chain of doubling stages,
 * and brings it back through the matching chain. prepare sizes everything and must come first;
 * upChannels then returns pointers into the last stage's buffer, and downChannels reads whatever
 * those samples hold by then. Both directions share one buffer per stage, so going down overwrites
 * what going up left in the lower ones.
 */
#include "Oversampler.h"

#include "HalfBandDesigns.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jx
{
void Oversampler::prepare (int numChannels, int newExponent, OversamplingFilter filter, int maximumBlockSize,
                           bool integerLatency)
{
    exponent = std::clamp (newExponent, 0, 4);
    preparedChannels = std::clamp (numChannels, 1, maximumChannels);
    maximumBlockSize = std::max (1, maximumBlockSize);
    kind = filter;

    firStages.clear();
    iirStages.clear();
    latencySamples = 0.0f;
    padded = false;

    // There is one buffer even at exponent 0, where the block is still copied in and out through
    // buffers[0].
    buffers.assign ((size_t) std::max (1, exponent), {});
    int stageInput = maximumBlockSize;
    size_t order = 1;

    for (int n = 0; n < exponent; ++n)
    {
        if (filter == OversamplingFilter::polyphaseIir)
        {
            iirStages.emplace_back().prepare (halfband::iirUp[(size_t) n], halfband::iirDown[(size_t) n], preparedChannels);
            // Stage n's delay at its high rate, brought to the host rate the framework's way.
            order *= 2;
            latencySamples += halfband::iirStageLatency[(size_t) n] / (float) order;
        }
        else
        {
            auto& stage = firStages.emplace_back();
            stage.prepare (halfband::firUp[(size_t) n], halfband::firDown[(size_t) n], preparedChannels, stageInput);
            // Half the summed orders is the delay at this stage's high rate, and 2^(n + 1) brings
            // it to host samples: orders adding up to 80 at stage 1 give 40 / 4 = 10.
            const auto stageLatency = static_cast<float> (stage.upOrder() + stage.downOrder()) * 0.5f;
            latencySamples += stageLatency / static_cast<float> (1 << (n + 1));
        }

        stageInput *= 2;
    }

    // Stage n holds its output at 2^(n + 1) times the host rate; off, one block at the host rate.
    for (size_t n = 0; n < buffers.size(); ++n)
    {
        const auto length = (size_t) maximumBlockSize << (exponent == 0 ? 0 : n + 1);
        auto& buffer = buffers[n];
        buffer.channels.assign ((size_t) preparedChannels, std::vector<float> (length));
        // Pointers are gathered only once the channel vectors have their final size; a later
        // resize would leave them dangling.
        buffer.pointers.clear();
        for (auto& channel : buffer.channels)
            buffer.pointers.push_back (channel.data());
    }

    if (integerLatency)
        padLatency (maximumBlockSize);

    prepared = true;
    reset();
}

// The framework's rule for a whole latency: an allpass delay that takes the latency up to the next
// whole sample, or one further when that would leave less than 0.618 samples (the allpass is
// poor at short delays).
void Oversampler::padLatency (int maximumBlockSize)
{
    // A latency of 3.3 leaves 0.7, used as it is for a total of 4; 3.6 leaves 0.4, raised to 1.4
    // for a total of 5. A latency of 0, with no stages, gives 1, which becomes 0 and adds no
    // padding.
    auto delay = 1.0f - (latencySamples - std::floor (latencySamples));

    // Within a float's rounding of a whole sample counts as whole.
    if (std::abs (delay - 1.0f) <= std::numeric_limits<float>::epsilon())
        delay = 0.0f;
    else if (delay < 0.618f)
        delay += 1.0f;

    if (delay <= 0.0f)
        return;

    latencyPadding.prepare (FractionalDelay::Interpolation::thiran, preparedChannels, maximumBlockSize, delay, 8);
    latencySamples += delay;
    padded = true;
}

void Oversampler::upStage (int n, const float* const* input, int numInput, int numSamples) noexcept
{
    auto& out = buffers[(size_t) n].pointers;

    if (kind == OversamplingFilter::polyphaseIir)
    {
        auto& stage = iirStages[(size_t) n];
        int ch = 0;
        // Channels go in pairs and an odd one goes alone: of three, 0 and 1 share a call and 2
        // takes the loop below.
        for (; ch + 1 < numInput; ch += 2)
            stage.upPair (ch, input + ch, out.data() + ch, numSamples);
        for (; ch < numInput; ++ch)
            stage.up (ch, input[ch], out[(size_t) ch], numSamples);
        stage.flushUp();
        return;
    }

    for (int ch = 0; ch < numInput; ++ch)
        firStages[(size_t) n].up (ch, input[ch], out[(size_t) ch], numSamples);
}

void Oversampler::downStage (int n, float* const* output, int numOutput, int numSamples) noexcept
{
    const auto& in = buffers[(size_t) n].pointers;

    if (kind == OversamplingFilter::polyphaseIir)
    {
        auto& stage = iirStages[(size_t) n];
        int ch = 0;
        for (; ch + 1 < numOutput; ch += 2)
            stage.downPair (ch, in.data() + ch, output + ch, numSamples);
        for (; ch < numOutput; ++ch)
            stage.down (ch, in[(size_t) ch], output[ch], numSamples);
        stage.flushDown();
        return;
    }

    for (int ch = 0; ch < numOutput; ++ch)
        firStages[(size_t) n].down (ch, in[(size_t) ch], output[ch], numSamples);
}

float* const* Oversampler::upChannels (const float* const* input, int numInput, int numSamples) noexcept
{
    // Channels beyond the prepared ones have no buffer and are ignored. numSamples counts host
    // samples and must not exceed the maximumBlockSize given to prepare, which fixed the buffer
    // lengths.
    numInput = std::min (numInput, preparedChannels);

    if (exponent == 0)
    {
        for (int ch = 0; ch < numInput; ++ch)
            std::copy (input[ch], input[ch] + numSamples, buffers[0].pointers[(size_t) ch]);
        return buffers[0].pointers.data();
    }

    // The first stage takes the caller's channels, the later ones every prepared channel.
    upStage (0, input, numInput, numSamples);

    for (int n = 1, stageSamples = numSamples * 2; n < exponent; ++n, stageSamples *= 2)
    {
        const auto& previous = buffers[(size_t) n - 1].pointers;
        upStage (n, previous.data(), preparedChannels, stageSamples);
    }
    return buffers[(size_t) exponent - 1].pointers.data();
}

void Oversampler::downChannels (float* const* output, int numOutput, int numSamples) noexcept
{
    numOutput = std::min (numOutput, preparedChannels);

    if (exponent == 0)
    {
        for (int ch = 0; ch < numOutput; ++ch)
            std::copy (buffers[0].pointers[(size_t) ch], buffers[0].pointers[(size_t) ch] + numSamples, output[ch]);
        return;
    }

    // The shifted count is what stage n puts out, not what it reads: 64 host samples at exponent 3
    // give 256, then 128, and the call after the loop ends with 64.
    for (int n = exponent - 1; n > 0; --n)
        downStage (n, buffers[(size_t) n - 1].pointers.data(), preparedChannels, numSamples << n);

    downStage (0, output, numOutput, numSamples);

    if (padded)
        for (int ch = 0; ch < numOutput; ++ch)
            latencyPadding.process (ch, output[ch], output[ch], numSamples);
}

// Clears the running state but keeps the stages and the latency. The buffers are zeroed in place,
// so their stored pointers stay valid.
void Oversampler::reset() noexcept
{
    for (auto& stage : firStages)
        stage.reset();
    for (auto& stage : iirStages)
        stage.reset();

    latencyPadding.reset();

    for (auto& buffer : buffers)
        for (auto& channel : buffer.channels)
            std::fill (channel.begin(), channel.end(), 0.0f);
}

// Reaches only the FIR stages that exist at the time of the call, so it does nothing with the
// polyphase IIR filter. prepare builds new stages and does not pass on an earlier choice.
void Oversampler::setSimdPath (SimdPath path) noexcept
{
    for (auto& stage : firStages)
        stage.setSimdPath (path);
}
} // namespace jx
