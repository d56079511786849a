#pragma once

#include "VcaTestRig.h"
#include "plugins/strip/dsp/CompSlot.h"

#include <functional>
#include <memory>
#include <vector>

namespace jx::strip::test
{
/** A compressor slot prepared at a rate, fed in host-sized blocks; the controls may change
    before any block. Keeps the output and the gain reduction after every block. */
class SlotRig
{
public:
    explicit SlotRig (const CompSlotControls& c = {}, double sampleRate = 48000.0, int block = 256, int numChannels = 2)
        : controls (c), rate (sampleRate), blockSize (block)
    {
        slot->setControls (controls);
        slot->prepare (rate, blockSize, numChannels);
    }

    using OnBlock = std::function<void (CompSlotControls&, int blockIndex)>;

    /** The next `seconds` of the signal; the rig counts samples across calls. */
    Rendered run (const Signal& signal, double seconds, const OnBlock& onBlock = {})
    {
        Rendered out;
        const int total = (int) std::lround (seconds * rate);
        out.left.resize ((size_t) total);
        out.right.resize ((size_t) total);
        for (int done = 0; done < total; done += blockSize, ++blocks)
        {
            const int n = std::min (blockSize, total - done);
            if (onBlock)
                onBlock (controls, blocks);
            slot->setControls (controls);
            for (int i = 0; i < n; ++i)
            {
                out.left[(size_t) (done + i)] = signal (0, position + i);
                out.right[(size_t) (done + i)] = signal (1, position + i);
            }
            slot->process (out.left.data() + done, out.right.data() + done, n);
            reductions.push_back (slot->gainReductionDb());
            position += n;
        }
        out.gainReductionDb = slot->gainReductionDb();
        return out;
    }

    /** One block of the present controls. */
    Rendered block (const Signal& signal) { return run (signal, (double) blockSize / rate); }

    CompSlotControls controls;
    double rate;
    int blockSize;
    int position = 0;
    int blocks = 0;
    std::vector<float> reductions;
    std::unique_ptr<CompSlot> slot = std::make_unique<CompSlot>();
};

inline CompSlotControls withEngine (int engine, CompSlotControls c = {})
{
    c.model = engine;
    return c;
}

inline const char* engineName (int engine)
{
    static const char* names[] = { "Opto", "Mu", "FET", "VCA" };
    return names[engine & 3];
}
} // namespace jx::strip::test
