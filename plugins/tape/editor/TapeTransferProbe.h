#pragma once

#include "plugins/tape/dsp/TapeTransferSweep.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

namespace jx::tape
{
/**
    The editor's probe thread: measures the transfer curve on its own machine whenever asked,
    folding requests that arrive during a sweep into one more sweep, and hands each result to
    `deliver` on the message thread. Stopping (the destructor) returns within one level.
*/
class TapeTransferProbe : private juce::Thread
{
public:
    using Delivery = std::function<void (std::vector<float>)>;

    /** `deliver` runs on the message thread and must check that its target still exists. */
    explicit TapeTransferProbe (Delivery deliver);
    ~TapeTransferProbe() override;

    /** Asks for a sweep of these settings (any thread; the newest request wins). */
    void request (const TapeEngineSnapshot& snapshot);

    /** Sweeps finished so far (for tests). */
    int completedSweeps() const noexcept { return sweeps.load(); }

private:
    void run() override;

    juce::CriticalSection lock;
    TapeEngineSnapshot pending;
    bool requested = false;   // guarded by lock
    Delivery deliver;
    std::atomic<int> sweeps { 0 };
};
} // namespace jx::tape
