/*
 * Changes a signal's sample rate by a factor of two, sharing the work between two chains of
 * first-order allpass sections, one for even high-rate samples and one for odd. prepare must come
 * first, since the processing methods index straight into the vectors it sizes. The two directions
 * keep separate coefficients and states, which carry over from block to block until reset clears
 * them. The pair methods do the arithmetic of the single ones on two neighbouring channels.
 */
#include "PolyphaseHalfBand.h"

#include <algorithm>

namespace jx
{
namespace
{
// A cascade of allpass sections over one input, as the framework writes it.
inline float allpassCascade (float input, const float* coefficients, float* states, int first, int last) noexcept
{
    // An empty range returns the input unchanged, as happens on the delayed path when there is
    // just one coefficient.
    for (int n = first; n < last; ++n)
    {
        const float alpha = coefficients[n];
        const float output = alpha * input + states[n];
        // The new state needs both the section's input and its output, so input is replaced after
        // this step. With alpha 0.5, state 0 and input 1, the output is 0.5 and the state becomes
        // 0.75.
        states[n] = input - alpha * output;
        input = output;
    }
    return input;
}
} // namespace

void PolyphaseHalfBand::prepare (std::span<const float> up, std::span<const float> down, int numChannels)
{
    numChannels = std::max (1, numChannels);
    upCoefficients.assign (up.begin(), up.end());
    downCoefficients.assign (down.begin(), down.end());
    upStates.assign (upCoefficients.size() * (size_t) numChannels, 0.0f);
    downStates.assign (downCoefficients.size() * (size_t) numChannels, 0.0f);
    downDelay.assign ((size_t) numChannels, 0.0f);
}

void PolyphaseHalfBand::reset() noexcept
{
    std::fill (upStates.begin(), upStates.end(), 0.0f);
    std::fill (downStates.begin(), downStates.end(), 0.0f);
    std::fill (downDelay.begin(), downDelay.end(), 0.0f);
}

void PolyphaseHalfBand::up (int channel, const float* in, float* out, int numIn) noexcept
{
    const auto stages = (int) upCoefficients.size();
    // An odd count gives the direct path the extra section: 5 coefficients make sections 0 to 2
    // direct and 3 to 4 delayed.
    const int direct = stages - stages / 2;
    const float* coefficients = upCoefficients.data();
    float* states = upStates.data() + (size_t) channel * upCoefficients.size();

    for (int i = 0; i < numIn; ++i)
    {
        // Both chains read in[i], so out must not be the same array as in: this write would
        // replace in[0] before the second read.
        out[2 * i] = allpassCascade (in[i], coefficients, states, 0, direct);
        out[2 * i + 1] = allpassCascade (in[i], coefficients, states, direct, stages);
    }
}

void PolyphaseHalfBand::down (int channel, const float* in, float* out, int numOut) noexcept
{
    const auto stages = (int) downCoefficients.size();
    const int direct = stages - stages / 2;
    const float* coefficients = downCoefficients.data();
    float* states = downStates.data() + (size_t) channel * downCoefficients.size();
    float delay = downDelay[(size_t) channel];

    for (int i = 0; i < numOut; ++i)
    {
        const float directOut = allpassCascade (in[2 * i], coefficients, states, 0, direct);
        const float delayedOut = allpassCascade (in[2 * i + 1], coefficients, states, direct, stages);
        // The odd sample of the previous pair meets the even one of this pair; that is the delayed
        // path's one-sample delay. A delay of 0.4 and a directOut of 0.6 average to 0.5.
        out[i] = (delay + directOut) * 0.5f;
        delay = delayedOut;
    }

    downDelay[(size_t) channel] = delay;
}

void PolyphaseHalfBand::upPair (int channel, const float* const* in, float* const* out, int numIn) noexcept
{
    const auto stages = (int) upCoefficients.size();
    const int direct = stages - stages / 2;
    const float* coefficients = upCoefficients.data();
    float* first = upStates.data() + (size_t) channel * upCoefficients.size();
    // channel + 1 must be a prepared channel too, as its states lie directly after the first
    // one's.
    float* second = first + upCoefficients.size();

    for (int i = 0; i < numIn; ++i)
    {
        out[0][2 * i] = allpassCascade (in[0][i], coefficients, first, 0, direct);
        out[1][2 * i] = allpassCascade (in[1][i], coefficients, second, 0, direct);
        out[0][2 * i + 1] = allpassCascade (in[0][i], coefficients, first, direct, stages);
        out[1][2 * i + 1] = allpassCascade (in[1][i], coefficients, second, direct, stages);
    }
}

void PolyphaseHalfBand::downPair (int channel, const float* const* in, float* const* out, int numOut) noexcept
{
    const auto stages = (int) downCoefficients.size();
    const int direct = stages - stages / 2;
    const float* coefficients = downCoefficients.data();
    float* first = downStates.data() + (size_t) channel * downCoefficients.size();
    float* second = first + downCoefficients.size();
    float delayFirst = downDelay[(size_t) channel], delaySecond = downDelay[(size_t) channel + 1];

    for (int i = 0; i < numOut; ++i)
    {
        const float directFirst = allpassCascade (in[0][2 * i], coefficients, first, 0, direct);
        const float directSecond = allpassCascade (in[1][2 * i], coefficients, second, 0, direct);
        const float delayedFirst = allpassCascade (in[0][2 * i + 1], coefficients, first, direct, stages);
        const float delayedSecond = allpassCascade (in[1][2 * i + 1], coefficients, second, direct, stages);
        out[0][i] = (delayFirst + directFirst) * 0.5f;
        out[1][i] = (delaySecond + directSecond) * 0.5f;
        delayFirst = delayedFirst;
        delaySecond = delayedSecond;
    }

    downDelay[(size_t) channel] = delayFirst;
    downDelay[(size_t) channel + 1] = delaySecond;
}

void PolyphaseHalfBand::flush (std::vector<float>& states) noexcept
{
    // The negated test also catches NaN, for which both comparisons are false, so such a state is
    // set to 0 as well.
    for (auto& state : states)
        if (! (state < -1.0e-8f || state > 1.0e-8f))
            state = 0.0f;
}
} // namespace jx
