/*
 * Checks the Oversampler against juce::dsp::Oversampling and the HalfBandFir kernels against a
 * plain scalar filter, sample by sample. The main comparison sends the same blocks up through both
 * oversamplers, bends them with the same nonlinearity at the high rate and brings them down again,
 * comparing after each direction. Filter state runs on from block to block and is cleared between
 * signals. Further tests design the framework's half-band filters afresh and compare them with the
 * stored tables, and run blocks longer than a filter was prepared for.
 */
#include "shell/dsp/HalfBandDesigns.h"
#include "shell/dsp/HalfBandFir.h"
#include "shell/processor/Oversampler.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace jx;

namespace
{
// Both oversamplers are prepared for this length, so no entry of blockLengths may be larger.
constexpr int maximumBlock = 512;

// Block lengths that reach every kernel tail (vector groups, single vectors, single samples)
// and carry the filter state across blocks shorter than the filters.
constexpr int blockLengths[] = { 512, 1, 7, 64, 333, 3, 512, 15, 100, 41 };

enum class Signal { noise, sines, impulses, nonFinite };

std::string nameOf (Signal signal)
{
    switch (signal)
    {
        case Signal::noise: return "noise";
        case Signal::sines: return "sines";
        case Signal::impulses: return "impulses";
        case Signal::nonFinite: return "non-finite";
    }
    return {};
}

// The index counts from the start of the signal, not of the block, so tones and impulses run on
// across block edges. Only noise draws from random, which makes its values depend on the order of
// the calls.
float sampleOf (Signal signal, int channel, int index, juce::Random& random)
{
    switch (signal)
    {
        case Signal::noise:
            return 2.0f * random.nextFloat() - 1.0f;
        case Signal::sines:
            // A low tone and one close to the host rate's Nyquist frequency.
            return (float) (0.8 * std::sin (0.031 * (channel + 1) * index) + 0.15 * std::sin (3.05 * index));
        case Signal::impulses:
            // The first match wins, and the channel offset puts the unit impulses at 13, 110, 207
            // on channel 0 and one sample later on channel 1. The value 1.0e-38f lies below the
            // smallest normal float, so it tests denormals. The huge one overflows when shape
            // cubes it, so infinities reach the way down.
            if (index % 97 == 13 + channel) return 1.0f;
            if (index % 211 == 50) return -1.0e20f;
            if (index % 173 == 80) return 1.0e-38f;
            return 0.0f;
        case Signal::nonFinite:
            if (index == 300 + channel) return std::numeric_limits<float>::quiet_NaN();
            if (index == 1700) return std::numeric_limits<float>::infinity();
            return 0.5f * std::sin (0.01f * (float) index);
    }
    return 0.0f;
}

// Bit for bit; any NaN matches any NaN (which operand's payload survives is not the sound).
bool sameSample (float a, float b)
{
    // Comparing bits also tells 0.0f from -0.0f, which == would let pass.
    return (std::isnan (a) && std::isnan (b)) || std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b);
}

::testing::AssertionResult sameBlocks (const juce::dsp::AudioBlock<float>& expected,
                                       const juce::dsp::AudioBlock<float>& actual)
{
    // The shapes have to agree before the loops below may index both blocks by the expected sizes.
    if (expected.getNumChannels() != actual.getNumChannels() || expected.getNumSamples() != actual.getNumSamples())
        return ::testing::AssertionFailure() << "shape " << actual.getNumChannels() << "x" << actual.getNumSamples()
                                             << ", expected " << expected.getNumChannels() << "x" << expected.getNumSamples();

    for (size_t ch = 0; ch < expected.getNumChannels(); ++ch)
        for (size_t i = 0; i < expected.getNumSamples(); ++i)
            if (! sameSample (expected.getSample ((int) ch, (int) i), actual.getSample ((int) ch, (int) i)))
                return ::testing::AssertionFailure() << "channel " << ch << " sample " << i << ": "
                                                     << actual.getSample ((int) ch, (int) i) << ", expected "
                                                     << expected.getSample ((int) ch, (int) i);
    return ::testing::AssertionSuccess();
}

// Something nonlinear at the high rate, so that the way down sees more than the way up made.
void shape (juce::dsp::AudioBlock<float> block)
{
    // An AudioBlock only refers to its samples, so although the block is passed by value, this
    // writes into the caller's buffer.
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        for (auto& x : juce::Span (block.getChannelPointer (ch), block.getNumSamples()))
            x = 0.7f * x - 0.2f * x * x * x;
}

const char* pathName (SimdPath path) { return path == SimdPath::avx2 ? "avx2" : "baseline"; }

// Prepared and input channels are kept apart so that a mono block can also run through an
// oversampler prepared for stereo.
struct Layout
{
    int preparedChannels, inputChannels;
};

// The last field pads the latency to whole host samples, as the framework can.
using Params = std::tuple<int, Layout, SimdPath, bool>;

// GoogleTest needs names that are unique and made of letters, digits and underscores. Exponent 2
// with Layout { 2, 1 }, avx2 and whole latency gives x4_1in2_avx2_whole.
std::string caseName (const ::testing::TestParamInfo<Params>& info)
{
    const auto& [exponent, layout, path, wholeLatency] = info.param;
    return ("x" + juce::String (1 << exponent) + "_" + juce::String (layout.inputChannels) + "in"
            + juce::String (layout.preparedChannels) + "_" + pathName (path) + (wholeLatency ? "_whole" : "")).toStdString();
}

class OversamplerMatchesTheFramework : public ::testing::TestWithParam<Params>
{
};
} // namespace

namespace
{
// Ours against the framework's oversampler of the same filter, block after block of every signal.
void expectTheFrameworksSamples (juce::dsp::Oversampling<float>::FilterType theirFilter, OversamplingFilter ourFilter,
                                 int exponent, Layout layout, SimdPath path, bool wholeLatency)
{
    using Framework = juce::dsp::Oversampling<float>;
    // The exponent counts doublings: 0 leaves the rate as it is and 4 runs at 16 times the host
    // rate.
    Framework framework ((size_t) layout.preparedChannels, (size_t) exponent, theirFilter, true, wholeLatency);
    framework.initProcessing (maximumBlock);

    Oversampler oversampler;
    oversampler.prepare (layout.preparedChannels, exponent, ourFilter, maximumBlock, wholeLatency);
    oversampler.setSimdPath (path);

    EXPECT_EQ (oversampler.latency(), framework.getLatencyInSamples());
    EXPECT_EQ ((size_t) oversampler.factor(), framework.getOversamplingFactor());

    for (const auto signal : { Signal::noise, Signal::sines, Signal::impulses, Signal::nonFinite })
    {
        SCOPED_TRACE (nameOf (signal));
        // Both filters, the generator and the position start over together, so what one signal
        // leaves behind, such as infinities after the impulses, has no part in the next.
        framework.reset();
        oversampler.reset();
        juce::Random random (17);
        int position = 0;

        for (const int length : blockLengths)
        {
            SCOPED_TRACE (("block at " + juce::String (position) + ", " + juce::String (length) + " long").toStdString());
            juce::AudioBuffer<float> theirs (layout.inputChannels, length), ours (layout.inputChannels, length);
            for (int i = 0; i < length; ++i)
                for (int ch = 0; ch < layout.inputChannels; ++ch)
                    theirs.setSample (ch, i, sampleOf (signal, ch, position + i, random));
            // Copied before any processing, because the way down writes its result over the input
            // block.
            ours.makeCopyOf (theirs);

            juce::dsp::AudioBlock<float> theirBlock (theirs), ourBlock (ours);
            const auto theirUp = framework.processSamplesUp (theirBlock);
            const auto ourUp = oversampler.up (ourBlock);
            // Compared before shaping, so that a fault on the way up is reported there and not as
            // a difference on the way down. A failed ASSERT leaves this function, which skips the
            // remaining blocks and signals of the case.
            ASSERT_TRUE (sameBlocks (theirUp, ourUp));

            // This changes the framework's own high-rate buffer, which processSamplesDown reads
            // next. Its argument is only where the result goes.
            shape (theirUp);
            shape (ourUp);
            framework.processSamplesDown (theirBlock);
            oversampler.down (ourBlock);
            ASSERT_TRUE (sameBlocks (theirBlock, ourBlock));
            position += length;
        }
    }
}
} // namespace

TEST_P (OversamplerMatchesTheFramework, BitForBitAtEveryRateAndOnEveryPath)
{
    const auto [exponent, layout, path, wholeLatency] = GetParam();
    // The check has to come before the path is set, as AVX2 instructions would crash on a
    // processor without them. Skipping keeps such a machine from reporting a failure.
    if (! runsSimdPath (path))
        GTEST_SKIP() << "this processor doesn't run " << pathName (path);

    expectTheFrameworksSamples (juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, OversamplingFilter::halfBandFir,
                                exponent, layout, path, wholeLatency);
}

// A fixture of its own, since GoogleTest ties a parameter list to the fixture: this filter runs on
// the baseline path only, the FIR on both.
class PolyphaseIirMatchesTheFramework : public ::testing::TestWithParam<Params>
{
};

TEST_P (PolyphaseIirMatchesTheFramework, BitForBitAtEveryRate)
{
    const auto [exponent, layout, path, wholeLatency] = GetParam();
    expectTheFrameworksSamples (juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, OversamplingFilter::polyphaseIir,
                                exponent, layout, path, wholeLatency);
}

// Five exponents, three layouts, one path and two latency settings make 30 cases. The FIR list
// below has 60, as it adds the second path.
INSTANTIATE_TEST_SUITE_P (Oversampler, PolyphaseIirMatchesTheFramework,
                          ::testing::Combine (::testing::Values (0, 1, 2, 3, 4),
                                              ::testing::Values (Layout { 1, 1 }, Layout { 2, 2 }, Layout { 2, 1 }),
                                              ::testing::Values (SimdPath::baseline),
                                              ::testing::Bool()),
                          caseName);

INSTANTIATE_TEST_SUITE_P (Oversampler, OversamplerMatchesTheFramework,
                          ::testing::Combine (::testing::Values (0, 1, 2, 3, 4),
                                              ::testing::Values (Layout { 1, 1 }, Layout { 2, 2 }, Layout { 2, 1 }),
                                              ::testing::Values (SimdPath::baseline, SimdPath::avx2),
                                              ::testing::Bool()),
                          caseName);

// The stored tables must equal what the framework designs from the same width and stopband level,
// in number and in bits. A change to either argument or to the framework's design code shows up
// here, apart from the sample comparisons.
TEST (Oversampler, HalfBandDesignsAreTheFrameworks)
{
    using Design = juce::dsp::FilterDesign<float>;
    const auto sameTaps = [] (std::span<const float> ours, const float* theirs, size_t count)
    {
        if (ours.size() != count)
            return false;
        for (size_t i = 0; i < count; ++i)
            if (std::bit_cast<uint32_t> (ours[i]) != std::bit_cast<uint32_t> (theirs[i]))
                return false;
        return true;
    };

    for (size_t n = 0; n < 4; ++n)
    {
        SCOPED_TRACE ("stage " + std::to_string (n));
        // The first stage gets half the transition width of the later ones, and the stopband eases
        // by 10 dB a stage. Going up, stage 0 uses 0.05 and -90 dB and stage 3 uses 0.10 and -60
        // dB; going down, it is 0.06 and -75 dB, then 0.12 and -45 dB.
        const auto widthUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
        const auto widthDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        const auto stopUp = -90.0f + 10.0f * (float) n, stopDown = -75.0f + 10.0f * (float) n;

        const auto firUp = Design::designFIRLowpassHalfBandEquirippleMethod (widthUp, stopUp);
        const auto firDown = Design::designFIRLowpassHalfBandEquirippleMethod (widthDown, stopDown);
        // A filter of order N has N + 1 taps.
        EXPECT_TRUE (sameTaps (halfband::firUp[n], firUp->getRawCoefficients(), firUp->getFilterOrder() + 1));
        EXPECT_TRUE (sameTaps (halfband::firDown[n], firDown->getRawCoefficients(), firDown->getFilterOrder() + 1));

        for (const auto& [ours, width, stop] : { std::tuple { halfband::iirUp[n], widthUp, stopUp },
                                                  std::tuple { halfband::iirDown[n], widthDown, stopDown } })
        {
            auto structure = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (width, stop);
            std::vector<float> theirs;
            // The tables hold one allpass coefficient per section, those of the direct path first
            // and then those of the delayed path. In a first-order allpass section,
            // coefficients[0] is that one free value.
            for (int i = 0; i < structure.directPath.size(); ++i)
                theirs.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
            // Starts at 1 because the first section of the delayed path is the plain one-sample
            // delay, which has no coefficient to store.
            for (int i = 1; i < structure.delayedPath.size(); ++i)
                theirs.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);
            EXPECT_TRUE (sameTaps (ours, theirs.data(), theirs.size()));
        }
    }
}

TEST (Oversampler, PolyphaseIirIsTheFrameworks)
{
    using Framework = juce::dsp::Oversampling<float>;
    Framework framework (2, 1, Framework::filterHalfBandPolyphaseIIR, true, false);
    framework.initProcessing (maximumBlock);
    Oversampler oversampler;
    // The last argument is left to its default, which has to mean no latency padding, like the
    // false given to the framework, or the latencies below could differ.
    oversampler.prepare (2, 1, OversamplingFilter::polyphaseIir, maximumBlock);
    EXPECT_EQ (oversampler.latency(), framework.getLatencyInSamples());

    juce::Random random (3);
    juce::AudioBuffer<float> theirs (2, 200), ours (2, 200);
    for (int i = 0; i < 200; ++i)
        for (int ch = 0; ch < 2; ++ch)
            theirs.setSample (ch, i, 2.0f * random.nextFloat() - 1.0f);
    ours.makeCopyOf (theirs);
    juce::dsp::AudioBlock<float> theirBlock (theirs), ourBlock (ours);
    // Nothing is shaped in this test, so the way down gets exactly what the way up made.
    EXPECT_TRUE (sameBlocks (framework.processSamplesUp (theirBlock), oversampler.up (ourBlock)));
    framework.processSamplesDown (theirBlock);
    oversampler.down (ourBlock);
    EXPECT_TRUE (sameBlocks (theirBlock, ourBlock));
}

//==============================================================================
namespace
{
// The tap-at-a-time form with a shifting state that the kernels stand in for, for impulse
// responses of any length: the framework's designs only give some of them.
struct DirectForm
{
    // The taps have to be declared before the states: members are initialised in this order, and
    // the states take their sizes from the taps already moved in, not from the emptied parameters.
    std::vector<float> upTaps, downTaps, upState, downState, oddState;
    size_t position = 0;

    DirectForm (std::vector<float> up, std::vector<float> down)
        : upTaps (std::move (up)), downTaps (std::move (down)),
          upState (upTaps.size()), downState (downTaps.size()), oddState (downTaps.size() / 4 + 1)
    {
    }

    // Makes two samples from each input. With 7 taps the first is (s0 + s6) * t0 + (s2 + s4) * t2,
    // using the symmetry of the filter, and the second is s4 * t3, the centre tap alone. The
    // length has to be odd and at least 3, since n - 2 is unsigned.
    void up (const float* in, float* out, int numIn)
    {
        const auto n = upTaps.size(), half = n / 2;
        for (int i = 0; i < numIn; ++i)
        {
            // Doubled to make up for the level lost by putting a zero between input samples.
            upState[n - 1] = 2 * in[i];
            float sum = 0.0f;
            for (size_t k = 0; k < half; k += 2)
                sum += (upState[k] + upState[n - k - 1]) * upTaps[k];
            out[2 * i] = sum;
            out[2 * i + 1] = upState[half + 1] * upTaps[half];
            // New samples enter at n - 1, an even slot, and move down by two, so only even slots
            // need shifting. Going upwards reads each slot before it is overwritten.
            for (size_t k = 0; k < n - 2; k += 2)
                upState[k] = upState[k + 2];
        }
    }

    // Makes one sample from each input pair. The even sample goes through the symmetric taps, the
    // odd one only through the centre tap after a delay.
    void down (const float* in, float* out, int numOut)
    {
        const auto n = downTaps.size(), half = n / 2;
        for (int i = 0; i < numOut; ++i)
        {
            downState[n - 1] = in[2 * i];
            float sum = 0.0f;
            for (size_t k = 0; k < half; k += 2)
                sum += (downState[k] + downState[n - k - 1]) * downTaps[k];
            // Reading before writing makes the ring's delay its full length. With 31 taps it holds
            // 31 / 4 + 1 = 8 samples, so step i reads in[2 * i - 15], which is the centre of 31
            // taps ending at in[2 * i].
            sum += oddState[position] * downTaps[half];
            oddState[position] = in[2 * i + 1];
            out[i] = sum;
            for (size_t k = 0; k < n - 2; ++k)
                downState[k] = downState[k + 2];
            position = position == 0 ? oddState.size() - 1 : position - 1;
        }
    }
};

// Random taps aren't symmetric, which does no harm in the direct form: it reads those up to the
// centre and mirrors the state instead. The fixed seed makes a failure repeatable.
std::vector<float> someTaps (size_t length, int seed)
{
    juce::Random random (seed);
    std::vector<float> taps (length);
    for (auto& tap : taps)
        tap = random.nextFloat() - 0.5f;
    return taps;
}
} // namespace

TEST (HalfBandFir, MatchesTheDirectFormForEveryLengthAndPath)
{
    // Centres at odd and even positions, filters longer and shorter than a vector step.
    for (const size_t length : { 3u, 7u, 9u, 11u, 13u, 31u, 65u, 127u })
    {
        for (const auto path : { SimdPath::baseline, SimdPath::avx2 })
        {
            // Moves on instead of skipping the test, so the baseline path still counts on a
            // machine without AVX2.
            if (! runsSimdPath (path))
                continue;
            SCOPED_TRACE ((juce::String (length) + " taps, " + pathName (path)).toStdString());

            // The two filters differ in length and seed, so mixing up their taps or states would
            // show. Both objects live through the six blocks below, which carries their state
            // across.
            DirectForm direct (someTaps (length, 1), someTaps (length + 2, 2));
            HalfBandFir fir;
            fir.prepare (direct.upTaps, direct.downTaps, 1, 40);
            fir.setSimdPath (path);
            EXPECT_EQ (fir.simdPath(), path);

            juce::Random random (5);
            for (const int numIn : { 40, 1, 5, 17, 40, 3 })
            {
                std::vector<float> in ((size_t) numIn), theirUp ((size_t) numIn * 2), ourUp ((size_t) numIn * 2);
                for (auto& x : in)
                    x = random.nextFloat() - 0.5f;
                direct.up (in.data(), theirUp.data(), numIn);
                fir.up (0, in.data(), ourUp.data(), numIn);
                for (size_t i = 0; i < ourUp.size(); ++i)
                    ASSERT_TRUE (sameSample (theirUp[i], ourUp[i])) << "up " << i;

                std::vector<float> theirDown ((size_t) numIn), ourDown ((size_t) numIn);
                direct.down (theirUp.data(), theirDown.data(), numIn);
                // By now ourUp has matched theirUp, so a difference below comes from the way down.
                fir.down (0, ourUp.data(), ourDown.data(), numIn);
                for (size_t i = 0; i < ourDown.size(); ++i)
                    ASSERT_TRUE (sameSample (theirDown[i], ourDown[i])) << "down " << i;
            }
        }
    }
}

TEST (HalfBandFir, BlocksLongerThanPreparedRunInPieces)
{
    const auto up = someTaps (31, 1), down = someTaps (35, 2);
    HalfBandFir whole, pieces;
    whole.prepare (up, down, 1, 300);
    // The 300 samples are no multiple of 16 (18 * 16 = 288), so they can't be split into full
    // pieces only.
    pieces.prepare (up, down, 1, 16);

    juce::Random random (9);
    std::vector<float> in (300), wholeUp (600), piecesUp (600), wholeDown (300), piecesDown (300);
    for (auto& x : in)
        x = random.nextFloat() - 0.5f;

    whole.up (0, in.data(), wholeUp.data(), 300);
    pieces.up (0, in.data(), piecesUp.data(), 300);
    EXPECT_EQ (wholeUp, piecesUp);
    whole.down (0, wholeUp.data(), wholeDown.data(), 300);
    // Both ways down read wholeUp, so a difference on the way up can't spill over into this check.
    pieces.down (0, wholeUp.data(), piecesDown.data(), 300);
    EXPECT_EQ (wholeDown, piecesDown);
}
