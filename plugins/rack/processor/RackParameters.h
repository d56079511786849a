#pragma once

#include "processor/ParameterHelpers.h"

namespace jx::rack
{
/** The seven rack parameters, in layout order. */
ParameterLayout createRackParameterLayout();
} // namespace jx::rack
