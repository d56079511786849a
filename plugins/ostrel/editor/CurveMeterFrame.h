#pragma once

#include <juce_core/juce_core.h>

namespace jx::ostrel
{
class CurveCompProcessor;

/** The `meters` object of one editor tick. The attack-scope keys are added only when the
    processor finished a capture since `lastAttackSequence`, which is then brought up to date. */
juce::var makeCurveMeterFrame (const CurveCompProcessor& processor, int32_t& lastAttackSequence);
} // namespace jx::ostrel
