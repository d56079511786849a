/*
 * Plays a test signal through a VCA engine offline. A signal is a function of channel and sample
 * index; the rig renders it into the output buffers and has the engine process them in place,
 * block by block. The engine is prepared once, at construction, and not again between runs, so a
 * run whose `start` is the previous run's end continues the same stream.
 */
#pragma once

#include "plugins/strip/dsp/VcaEngine.h"

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace jx::strip::test
{
/** Stereo output of a run and the engine's meter after its last block. */
struct Rendered
{
    std::vector<float> left, right;
    float gainReductionDb = 0.0f;
};

using Signal = std::function<float (int channel, int index)>;

// The phase comes from the absolute index, so the wave joins without a step across blocks and
// runs. Both channels get the same samples.
inline Signal sine (double amplitude, double hz, double rate)
{
    return [=] (int, int i) { return (float) (amplitude * std::sin (2.0 * std::numbers::pi * hz * i / rate)); };
}

inline Signal dc (double level) { return [=] (int, int) { return (float) level; }; }

inline double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

/** An engine prepared at a rate, fed in host-sized blocks. */
class VcaRig
{
public:
    explicit VcaRig (const CompSlotControls& c = {}, double sampleRate = 48000.0, int block = 512, int numChannels = 2)
        : controls (c), rate (sampleRate), blockSize (block), channels (numChannels)
    {
        latency = engine->prepare (rate, blockSize, channels);
        engine->configure (controls);
    }

    /** seconds of the signal from sample `start` on; `onBlock` may change the controls first. */
    Rendered run (const Signal& signal, double seconds, int start = 0,
                  const std::function<void (CompSlotControls&, int)>& onBlock = {})
    {
        Rendered out;
        const int total = (int) std::lround (seconds * rate);
        out.left.resize ((size_t) total);
        out.right.resize ((size_t) total);
        for (int done = 0; done < total; done += blockSize)
        {
            // The last block may be short: 48000 samples in blocks of 512 make 93 full blocks and
            // one of 384.
            const int n = std::min (blockSize, total - done);
            // The callback gets the absolute sample index. What it changes stays in `controls` for
            // later blocks and runs.
            if (onBlock)
                onBlock (controls, start + done);
            engine->configure (controls);
            for (int i = 0; i < n; ++i)
            {
                out.left[(size_t) (done + i)] = signal (0, start + done + i);
                out.right[(size_t) (done + i)] = signal (1, start + done + i);
            }
            // Two pointers are all there is, so `channels` must not exceed 2.
            float* block[] = { out.left.data() + done, out.right.data() + done };
            engine->process (block, channels, n);
        }
        out.gainReductionDb = engine->meters().gainReductionDb;
        return out;
    }

    CompSlotControls controls;
    double rate;
    int blockSize;
    int channels;
    int latency = 0;
    std::unique_ptr<VcaEngine> engine = std::make_unique<VcaEngine>();
};

// Takes the half-open range [from, to), with `to` no larger than the size. An empty range gives 0,
// since the divisor is at least 1.
inline double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) std::max<size_t> (to - from, 1));
}
} // namespace jx::strip::test
