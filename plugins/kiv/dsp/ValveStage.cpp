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

double ValveStage::shape (double x) noexcept
{
    const double u = std::clamp (x * inputScale * drive, -range, range);
    const double position = (range + u) / (2.0 * range) * (ValveTables::size - 1);
    const double y = interpolateTable (tables->transfer[(size_t) feedbackIndex], position);
    return transformerStep (y) / drive;
}

double ValveStage::transformerStep (double y) noexcept
{
    low += lowCoeff * (y - low);
    const double k = fieldFactor / coreDivisor;
    const double h = low * k;
    if (h - previousField != 0.0)
        magnetisation = jilesAthertonStep (magnetisation, h, h - previousField).magnetisation;
    previousField = h;
    // The low band is replaced by the core's output, which equals it while the core is linear.
    const double e = magnetisation / (k * core::initialSlope) - low + y;
    dc += dcCoeff * (e - dc);
    return e - dc;
}

void ValveStage::setTransformer (double oversampledRate, double factor) noexcept
{
    lowCoeff = dcCoeff = onePoleForFrequency (10.0, oversampledRate);
    fieldFactor = factor;
    clearTransformer();
}

void ValveStage::clearTransformer() noexcept
{
    low = dc = magnetisation = previousField = 0.0;
}

void ValveStage::setFeedback (int index) noexcept
{
    feedbackIndex = std::clamp (index, 0, ValveTables::feedbackSettings - 1);
}

double ValveStage::saturation() const noexcept
{
    return std::abs (magnetisation) / core::saturation;
}
} // namespace jx::kiv
