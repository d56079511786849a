#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace jx
{
/** Moves the top-level host window that contains `component` to the top of the stacking order
    without activating it. Does nothing when the component has no window peer or there is no
    window system to talk to. */
void raiseHostWindow (juce::Component& component);
} // namespace jx
