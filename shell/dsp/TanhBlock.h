#pragma once

#include "shell/dsp/SimdPath.h"

namespace jx
{
/** out[i] = tanhFast (in[i]) for a block, bit for bit, several samples per vector step on the
    widest path the processor runs (or the one given). in and out may be the same array. */
void tanhFastBlock (const double* in, double* out, int numSamples) noexcept;
void tanhFastBlock (const double* in, double* out, int numSamples, SimdPath path) noexcept;
} // namespace jx
