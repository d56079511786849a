#pragma once

#include "shell/dsp/TransientAnalysis.h"

namespace jx::fet
{
// The FET's transient analysis is the family's shared one.
using FetTransientAnalysis = jx::TransientAnalysis;
using FetTransientMeters = jx::TransientMeters;
} // namespace jx::fet
