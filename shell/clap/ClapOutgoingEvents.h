#pragma once

#include "ClapAbi.h"

#include <juce_core/juce_core.h>

namespace jx::clap
{
/**
    Parameter events from the plug-in to the host (editor gestures and value changes), queued on
    whatever thread they happen and handed to the host in the next process or flush. Pushing
    never blocks the audio thread; draining takes no lock.
*/
class OutgoingEvents
{
public:
    struct Event
    {
        uint16_t type;   // CLAP_EVENT_PARAM_VALUE, _GESTURE_BEGIN or _GESTURE_END
        clap_id paramId;
        double value;
    };

    /** False when the queue is too full for the event (it is dropped). A gesture begin needs room
        for its value and end too, and a value room for an end, so a gesture the host saw begin
        always ends: a host would otherwise hold the parameter as being edited. */
    bool push (const Event& event) noexcept
    {
        const juce::SpinLock::ScopedLockType lock (writeLock);

        if (fifo.getFreeSpace() < roomNeededFor (event.type))
            return false;

        const auto scope = fifo.write (1);

        if (scope.blockSize1 + scope.blockSize2 != 1)
            return false;

        items[(size_t) (scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2)] = event;
        return true;
    }

    /** Sends every queued event; stops (keeping the rest) when the host's list refuses one. */
    void drainTo (const clap_output_events* out) noexcept
    {
        if (out == nullptr || out->try_push == nullptr)
            return;

        for (;;)
        {
            int start1, size1, start2, size2;
            fifo.prepareToRead (1, start1, size1, start2, size2);

            if (size1 + size2 == 0)
                return;

            // An event the host refuses stays queued for the next block.
            if (! sendOne (items[(size_t) (size1 == 1 ? start1 : start2)], out))
                return;

            fifo.finishedRead (1);
        }
    }

    bool isEmpty() const noexcept { return fifo.getNumReady() == 0; }

private:
    static int roomNeededFor (uint16_t type) noexcept
    {
        switch (type)
        {
            case CLAP_EVENT_PARAM_GESTURE_BEGIN: return 3;
            case CLAP_EVENT_PARAM_VALUE:         return 2;
            default:                             return 1;
        }
    }

    static bool sendOne (const Event& e, const clap_output_events* out) noexcept
    {
        if (e.type == CLAP_EVENT_PARAM_VALUE)
        {
            clap_event_param_value v {};
            v.header = { sizeof (v), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            v.param_id = e.paramId;
            v.cookie = nullptr;
            v.note_id = -1;
            v.port_index = -1;
            v.channel = -1;
            v.key = -1;
            v.value = e.value;
            return out->try_push (out, &v.header);
        }

        clap_event_param_gesture g {};
        g.header = { sizeof (g), 0, CLAP_CORE_EVENT_SPACE_ID, e.type, 0 };
        g.param_id = e.paramId;
        return out->try_push (out, &g.header);
    }

    static constexpr int capacity = 1024;
    juce::AbstractFifo fifo { capacity };
    std::array<Event, capacity> items {};
    juce::SpinLock writeLock;
};
} // namespace jx::clap
