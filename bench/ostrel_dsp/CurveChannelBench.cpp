/*
 * Measures the cost of CurveChannel on a two-tone test signal at twice the host rate, with a mono
 * channel stepped sample by sample and a stereo pair run through processStereo. Both forms come in
 * a steady version and in one that changes the curve every block. Each benchmark prepares its
 * channels once outside the timed loop, then calls update and processes one block per iteration,
 * and finally reports the real-time factor next to the time.
 */
#include "plugins/ostrel/dsp/CurveChannel.h"

#include "bench/support/DspBench.h"

#include <algorithm>

using namespace jx::ostrel;

namespace
{
using namespace jx::bench;

constexpr int oversampling = 2;     // the engines run at twice a 48 kHz host rate

std::vector<double> testSignal (int samples, double rate)
{
    // The sample count and the rate passed in must both carry the oversampling factor, so that the
    // block lasts as long as one host block.
    return twoToneSignal<double> (samples, rate, 1.6, 0.3);
}

// One channel at twice 48 kHz; arg 0 = curve (ratio index, 8 = British 1:1), arg 1 = audio mode.
void curveChannelAt48k (benchmark::State& state)
{
    CurveSettings settings;
    // Argument 8 is no ratio index of its own: it becomes index 0 with british set, while 7, for
    // instance, stays index 7 with british clear.
    settings.ratioIndex = state.range (0) == 8 ? 0 : (int) state.range (0);
    settings.british = state.range (0) == 8;
    settings.audioMode = (int) state.range (1);
    settings.detectorBand = settings.detectorHighPass = true;
    settings.audioHighPass = true;

    CurveChannel channel;
    channel.prepare (hostRate * oversampling);
    channel.update (settings);
    channel.setLinkTarget (1.0);

    const auto input = testSignal (hostBlock * oversampling, hostRate * oversampling);
    for (auto _ : state)
    {
        channel.update (settings);   // once per block, as the processor does
        double sum = 0.0;
        for (double x : input)
            sum += channel.processSample (x);
        // Consuming the sum keeps the compiler from discarding the processSample results, which
        // nothing else reads.
        benchmark::DoNotOptimize (sum);
    }
    reportRealTimeFactor (state);
}

// The worst case: a curve change every block, so both states always run.
void curveChannelCrossfadingAt48k (benchmark::State& state)
{
    CurveChannel channel;
    channel.prepare (hostRate * oversampling);
    CurveSettings settings;
    channel.update (settings);

    const auto input = testSignal (hostBlock * oversampling, hostRate * oversampling);
    int block = 0;
    for (auto _ : state)
    {
        // Block 0 takes index 7, block 1 index 3, block 2 index 7 again, so from the second block
        // on update always gets a different ratio from the one before.
        settings.ratioIndex = (block++ % 2) == 0 ? 7 : 3;
        channel.update (settings);
        double sum = 0.0;
        for (double x : input)
            sum += channel.processSample (x);
        benchmark::DoNotOptimize (sum);
    }
    reportRealTimeFactor (state);
}

// Both channels of a stereo pair side by side, as the processor runs them; arg 0 = curve as
// above, arg 1 = image link. Reports the stereo real-time factor.
void curveStereoPairAt48k (benchmark::State& state)
{
    CurveSettings settings;
    settings.ratioIndex = state.range (0) == 8 ? 0 : (int) state.range (0);
    settings.british = state.range (0) == 8;
    const bool imageLink = state.range (1) != 0;

    CurveChannel left, right;
    for (auto* channel : { &left, &right })
    {
        channel->prepare (hostRate * oversampling);
        channel->update (settings);
        channel->setLinkTarget (0.5);
    }

    const auto input = testSignal (hostBlock * oversampling, hostRate * oversampling);
    // processStereo receives bare pointers and one sample count, so each buffer must hold a full
    // oversampled block of input.size() samples.
    std::vector<double> l (input.size()), r (input.size()), listenL (input.size()), listenR (input.size()), gainL (input.size());
    for (auto _ : state)
    {
        left.update (settings);
        right.update (settings);
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            l[i] = input[i];
            // The right side gets the input reversed and at half level, so r[0] is half the last
            // input sample and the two channels carry different signals. Both buffers are refilled
            // before every call, so each block starts from the same samples whatever the last call
            // left there.
            r[i] = 0.5 * input[input.size() - 1 - i];
        }
        CurveChannel::processStereo (left, right, { l.data(), r.data(), (int) input.size(), imageLink,
                                                    listenL.data(), listenR.data(), gainL.data(), jx::widestSimdPath() });
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
    reportRealTimeFactor (state);
}

// The stereo worst case: a curve change every block, so both sides run both states.
void curveStereoCrossfadingAt48k (benchmark::State& state)
{
    CurveChannel left, right;
    CurveSettings settings;
    for (auto* channel : { &left, &right })
    {
        channel->prepare (hostRate * oversampling);
        channel->update (settings);
    }

    const auto input = testSignal (hostBlock * oversampling, hostRate * oversampling);
    std::vector<double> l (input.size()), r (input.size()), listenL (input.size()), listenR (input.size()), gainL (input.size());
    int block = 0;
    for (auto _ : state)
    {
        settings.ratioIndex = (block++ % 2) == 0 ? 7 : 3;
        left.update (settings);
        right.update (settings);
        std::copy (input.begin(), input.end(), l.begin());
        // The right side is the input played backwards, here at full level.
        std::copy (input.rbegin(), input.rend(), r.begin());
        CurveChannel::processStereo (left, right, { l.data(), r.data(), (int) input.size(), false,
                                                    listenL.data(), listenR.data(), gainL.data(), jx::widestSimdPath() });
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
    reportRealTimeFactor (state);
}

// Four curves times two audio modes make eight runs, with curve 8 standing for the British 1:1
// case.
BENCHMARK (curveChannelAt48k)
    ->ArgsProduct ({ { 4, 5, 7, 8 }, { 0, 2 } })
    ->ArgNames ({ "curve", "mode" })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (curveChannelCrossfadingAt48k)->Unit (benchmark::kMicrosecond);
BENCHMARK (curveStereoCrossfadingAt48k)->Unit (benchmark::kMicrosecond);
BENCHMARK (curveStereoPairAt48k)
    ->ArgsProduct ({ { 0, 4, 7, 8 }, { 0, 1 } })
    ->ArgNames ({ "curve", "image" })
    ->Unit (benchmark::kMicrosecond);
} // namespace
