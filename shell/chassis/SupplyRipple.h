#pragma once

#include "shell/chassis/ChassisClient.h"

namespace jx
{
/**
    The unit's supply gain per sample for the engines' rail: the gain the last chassis exchange
    returned, carrying the rack's mains ripple (a low-passed sawtooth at twice the mains
    frequency, locked to the timeline while playing) when the unit stands in a rack. Without a
    rack, or while the frame gives no ripple, every sample is the plain supply gain and the
    ripple's state stays as it is. The unit's ripple pickup is not applied here.
*/
void supplyRipple (ChassisClient& client, float* out, int count) noexcept;
} // namespace jx
