#pragma once

#include "shell/dsp/Autogain.h"

namespace jx::strip
{
/**
    "Match Bypass", the chain's autogain: holds the output at the loudness of the untouched input.
    Powers average over 2.5 s, the correction moves at most 6 dB per second and stays within
    +-18 dB, and it starts from 0 dB (no jump on the first block). With the kit's Autogain:
    update (AutogainReference::powerMatch, seconds, dry power, output power, 0).
*/
inline constexpr AutogainLaw matchBypassLaw { 2.5, 6.0, 18.0, false };
} // namespace jx::strip
