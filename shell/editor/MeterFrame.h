#pragma once

#include "shell/dsp/TransientAnalysis.h"
#include "shell/processor/UnitProcessor.h"

#include <cstdint>

namespace jx
{
/** A `meters` frame holding what the frame meters for every unit: gain reduction, input and
    output peaks and the autogain correction. The editor adds its unit's own meters. */
juce::DynamicObject::Ptr makeUnitMeterFrame (const UnitProcessor& processor);

/** Adds the transient meters (snap, hit count) and, once a new capture is published since
    `lastAttackSequence`, the attack scope with its span and measured attack time. */
void addTransientMeters (juce::DynamicObject& frame, const TransientMeters& meters, int32_t& lastAttackSequence);
} // namespace jx
