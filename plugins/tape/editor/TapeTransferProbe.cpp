/*
 * Runs transfer sweeps on a low-priority background thread. request() stores the settings and a
 * flag under the lock, then wakes run(), which takes both, measures with the lock released and
 * posts the curve to the message thread.
 */
#include "TapeTransferProbe.h"

namespace jx::tape
{
TapeTransferProbe::TapeTransferProbe (Delivery deliverTo)
    : juce::Thread ("JX Tape transfer probe"), deliver (std::move (deliverTo))
{
    startThread (juce::Thread::Priority::low);
}

TapeTransferProbe::~TapeTransferProbe()
{
    stopThread (4000);
}

void TapeTransferProbe::request (const TapeEngineSnapshot& snapshot)
{
    {
        const juce::ScopedLock sl (lock);
        pending = snapshot;
        requested = true;
    }
    notify();
}

void TapeTransferProbe::run()
{
    while (! threadShouldExit())
    {
        TapeEngineSnapshot snapshot;
        bool due = false;
        {
            // Test and clear under the lock: a request made during the sweep stays set.
            const juce::ScopedLock sl (lock);
            std::swap (due, requested);
            snapshot = pending;
        }
        if (! due)
        {
            // A notify() that lands between the test and this wait stays signalled, so the wait
            // returns at once.
            wait (-1);
            continue;
        }

        auto curve = measureTapeTransfer (snapshot, [this] { return threadShouldExit(); });
        if (curve.empty())
            return;
        ++sweeps;
        // The callback owns copies of deliver and the curve, so it can run after the probe is
        // gone.
        juce::MessageManager::callAsync ([deliverTo = deliver, result = std::move (curve)]() mutable
                                         { deliverTo (std::move (result)); });
    }
}
} // namespace jx::tape
