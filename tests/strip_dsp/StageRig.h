#pragma once

#include "VcaTestRig.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace jx::strip::test
{
/** A strip slot (EqSlot or PreSlot) prepared at a rate and fed a signal in host-sized blocks;
    the controls may change before any block. Counts samples across runs. */
template <typename Slot>
class StageRig
{
public:
    using Controls = typename Slot::Controls;
    using OnBlock = std::function<void (Controls&, int blockIndex)>;

    explicit StageRig (const Controls& c = {}, double sampleRate = 48000.0, int block = 256, int numChannels = 2)
        : controls (c), rate (sampleRate), blockSize (block)
    {
        slot->setControls (controls);
        slot->prepare (rate, blockSize, numChannels);
    }

    /** The next `samples` of the signal (right null: mono, the left output only). */
    Rendered runSamples (const Signal& signal, int samples, const OnBlock& onBlock = {}, bool mono = false)
    {
        Rendered out;
        out.left.resize ((size_t) samples);
        out.right.resize ((size_t) samples);
        for (int done = 0; done < samples; done += blockSize, ++blocks)
        {
            const int n = std::min (blockSize, samples - done);
            if (onBlock)
                onBlock (controls, blocks);
            slot->setControls (controls);
            for (int i = 0; i < n; ++i)
            {
                out.left[(size_t) (done + i)] = signal (0, position + i);
                out.right[(size_t) (done + i)] = signal (1, position + i);
            }
            slot->process (out.left.data() + done, mono ? nullptr : out.right.data() + done, n);
            position += n;
        }
        return out;
    }

    Rendered run (const Signal& signal, double seconds, const OnBlock& onBlock = {})
    {
        return runSamples (signal, (int) std::lround (seconds * rate), onBlock);
    }

    Controls controls;
    double rate;
    int blockSize;
    int position = 0;
    int blocks = 0;
    std::unique_ptr<Slot> slot = std::make_unique<Slot>();
};

inline double levelDb (const std::vector<float>& x, size_t from = 0)
{
    return 20.0 * std::log10 (std::max (rms (x, from, x.size()), 1.0e-12));
}

/** The largest second difference: a sine's is small and smooth, a step in level shows at once. */
inline double largestKink (const std::vector<float>& x)
{
    double largest = 0.0;
    for (size_t i = 2; i < x.size(); ++i)
        largest = std::max (largest, std::abs ((double) x[i] - 2.0 * x[i - 1] + x[i - 2]));
    return largest;
}
} // namespace jx::strip::test
