#pragma once

#include "bench/support/DspBench.h"
#include "bench/support/ProcessBlockBench.h"
#include "plugins/strip/dsp/SlotInputTap.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace jx::bench
{
/**
    A slot timed alone is only comparable with the chain it sits in when it gets the very signal
    and controls the chain gives it: a compressor driven past its threshold by the slot in front
    runs other branches than one fed the host signal. This records, block by block, what a chain
    hands each slot, so each slot can then be timed alone on that.
*/
class SlotInputRecorder final : public strip::SlotInputTap
{
public:
    /** Blocks a fresh processor runs before recording starts (one pass of the host signal), and
        blocks recorded (the next pass): by then the detectors follow the repeating signal. */
    static constexpr int warmUpBlocks = HostBlocks::sourceBlocks;
    static constexpr int recordedBlocks = HostBlocks::sourceBlocks;

    struct Input
    {
        std::vector<float> left, right;   // the recorded blocks back to back
    };

    explicit SlotInputRecorder (int numSlots)
        : inputs ((size_t) numSlots)
    {
        for (auto& input : inputs)
        {
            input.left.reserve ((size_t) (recordedBlocks * HostBlocks::blockSize));
            input.right.reserve ((size_t) (recordedBlocks * HostBlocks::blockSize));
        }
    }

    void slotInput (int slot, const float* left, const float* right, int numSamples) noexcept override
    {
        if (! recording)
            return;
        auto& input = inputs[(size_t) slot];
        input.left.insert (input.left.end(), left, left + numSamples);
        input.right.insert (input.right.end(), right != nullptr ? right : left, (right != nullptr ? right : left) + numSamples);
    }

    /** Runs `processor` (settings made, tap pointing here) as runProcessBlock would, calling
        beforeBlock (block number) ahead of each block and afterRecordedBlock() after each
        recorded one, where the caller reads the controls the slots ran on. */
    template <typename BeforeBlock, typename AfterRecordedBlock>
    void record (juce::AudioProcessor& processor, BeforeBlock&& beforeBlock, AfterRecordedBlock&& afterRecordedBlock)
    {
        HostBlocks host (processor);
        for (int block = 0; block < warmUpBlocks + recordedBlocks; ++block)
        {
            recording = block >= warmUpBlocks;
            beforeBlock ((long) block);
            host.processNext();
            if (recording)
                afterRecordedBlock();
        }
        recording = false;
    }

    const Input& input (int slot) const noexcept { return inputs[(size_t) slot]; }

private:
    std::vector<Input> inputs;
    bool recording = false;
};

/** One slot on its own, replaying a recording: each block, the recorded input and the
    controls recorded for that block, looping over the recording. */
template <typename Slot>
class SlotReplayer
{
public:
    using Controls = typename Slot::Controls;

    SlotReplayer (const SlotInputRecorder::Input& recordedInput, std::vector<Controls> recordedControls)
        : input (recordedInput), controls (std::move (recordedControls))
    {
        slot->setControls (controls.front());
        slot->prepare (HostBlocks::rate, n, 2);
    }

    void processNext() noexcept
    {
        const auto start = (size_t) (block * n);
        std::copy_n (input.left.data() + start, n, left.data());
        std::copy_n (input.right.data() + start, n, right.data());
        slot->setControls (controls[(size_t) block]);
        slot->process (left.data(), right.data(), n);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        block = (block + 1) % (int) controls.size();
    }

private:
    static constexpr int n = HostBlocks::blockSize;
    const SlotInputRecorder::Input& input;
    std::vector<Controls> controls;
    std::unique_ptr<Slot> slot = std::make_unique<Slot>();
    std::vector<float> left = std::vector<float> ((size_t) n), right = std::vector<float> ((size_t) n);
    int block = 0;
};

/** Times the replayers one after another each block (stereo, 48 kHz, 512-sample blocks): one
    alone is a slot measured alone; all of a chain's slots in a row are the chain without the
    frame around it. Reports the real-time factor. */
template <typename... Replayers>
void runReplayers (benchmark::State& state, Replayers&... replayers)
{
    flushDenormals();
    for (auto _ : state)
        (replayers.processNext(), ...);
    reportRealTimeFactor (state);
}
} // namespace jx::bench
