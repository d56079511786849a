#pragma once

#include "RackParameters.h"
#include "shell/processor/ParameterValues.h"
#include "shell/processor/StateProcessor.h"
#include "plugins/rack/host/ChassisHost.h"
#include "plugins/rack/host/RackOrder.h"

namespace jx::rack
{
/**
    The rack plug-in: passes audio through untouched and owns one chassis frame. Every block it
    writes its settings into the frame, keeps the rack order of the units and runs the supply
    model; the editor reads the resulting rail and the frame's slots.
*/
class RackProcessor : public StateProcessor
{
public:
    RackProcessor();
    ~RackProcessor() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    using StateProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;

    void getStateInformation (juce::MemoryBlock& destination) override;

    /** Asks the audio thread to swap rack positions `position` and `position + delta` on its
        next block (message thread). Moves beyond the ends do nothing. */
    void moveSlot (int position, int delta);

    /** Runs `reader` with the mapped host while the segment cannot be unmapped (message thread;
        waits for the order lock). Returns false, without calling it, when nothing is mapped. */
    template <typename Reader>
    bool readSegment (Reader&& reader) const
    {
        const OrderLockGuard guard (orderLock);
        if (! host.isMapped())
            return false;
        reader (static_cast<const ChassisHost&> (host));
        return true;
    }

    /** The host itself, for tests that drive the audio side directly. */
    ChassisHost& getChassisHost() noexcept { return host; }

    /** The rate of the last prepareToPlay, readable from any thread. */
    double currentSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }

    std::atomic<float> rail { 1.0f };
    std::atomic<int64_t> hostPosition { -1 };
    std::atomic<bool> hostPlaying { false };

    /** The rack order maintenance of one block (audio thread; public for tests). */
    void maintainOrder() noexcept;

protected:
    void stateRestored() override;

private:
    /** Waits for the order lock (never used on the audio thread). */
    struct OrderLockGuard
    {
        explicit OrderLockGuard (std::atomic<int32_t>& lockToTake) noexcept;
        ~OrderLockGuard();
        std::atomic<int32_t>& lock;
    };

    void bindFrame (int newFrame) noexcept;
    void applyPendingMoves() noexcept;
    std::string currentLayoutText();

    ChassisHost host;
    std::atomic<double> sampleRate { 48000.0 };
    int frame = 1;
    int blocksUntilRetry = 0;

    // Guards rememberedNames, replaceOrder and the mapping itself: the audio thread only tries
    // it (and maps or unmaps only while holding it), the state calls and the editor wait for it.
    mutable std::atomic<int32_t> orderLock { 0 };
    rack::RememberedNames rememberedNames {};
    bool replaceOrder = false;
    rack::PendingMoves pendingMoves;

    ParameterValues params;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackProcessor)
};
} // namespace jx::rack
