/*
 * Links a valve stage to its shared tables, sets up and clears its output transformer, and reports
 * how far the core is magnetised.
 */
#include "plugins/kiv/dsp/ValveStage.h"

#include "plugins/kiv/dsp/MagneticCore.h"
#include "shell/dsp/DspUtil.h"

#include <algorithm>
#include <cmath>

namespace jx::kiv
{
void ValveStage::prepare (double gain)
{
    tables = &sharedValveTables (outputType, range, gain);
    cathodeBias = tables->cathodeBias;
    plateIdle = tables->plateIdle;
    pushPullIdle = tables->pushPullIdle;
    singleEndedIdle = tables->singleEndedIdle;
}

void ValveStage::setTransformer (double oversampledRate, double factor) noexcept
{
    lowCoeff = dcCoeff = onePoleForFrequency (10.0, oversampledRate);
    fieldFactor = factor;
    clearTransformer();
}

void ValveStage::clearTransformer() noexcept
{
    // Field and magnetisation are cleared together, since the next core step works from the change
    // since previousField.
    low = dc = magnetisation = previousField = 0.0;
}

void ValveStage::setFeedback (int index) noexcept
{
    // shape indexes the transfer tables with this value unchecked, so it is limited here.
    feedbackIndex = std::clamp (index, 0, ValveTables::feedbackSettings - 1);
}

double ValveStage::saturation() const noexcept
{
    return std::abs (magnetisation) / core::saturation;
}
} // namespace jx::kiv
