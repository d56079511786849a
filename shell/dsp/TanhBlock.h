#pragma once

#include "shell/dsp/SimdPath.h"

namespace jx
{
/** out[i] = tanhFast (in[i]) for a block, bit for bit, several samples per vector step on the
    given path (widestSimdPath(), found once outside the audio thread; a path the processor
    doesn't run falls back to the baseline). in and out may be the same array. */
void tanhFastBlock (const double* in, double* out, int numSamples, SimdPath path) noexcept;
} // namespace jx
