#include "plugins/opto/dsp/OptoTiltFilter.h"

#include <cmath>

namespace jx::opto
{
bool OptoTiltFilter::setTilt (float tiltDb, double rate) noexcept
{
    if (! std::isfinite (tiltDb) || tiltDb == lastTilt)
        return false;

    lastTilt = tiltDb;

    if (std::abs (tiltDb) < 0.01f)
    {
        b0 = 1.0;
        b1 = 0.0;
        a1 = 0.0;
        return true;
    }

    constexpr double potOhms = 220000.0;
    constexpr double capFarads = 1.0e-9;
    const double a = std::pow (10.0, std::abs ((double) tiltDb) / 20.0);
    const double r = (a - 1.0) * potOhms;
    const double j = potOhms / (r + potOhms);
    const double k = r * capFarads * j * 2.0 * rate;
    const double kk = (j + k) / (1.0 + k);
    const double l = (j - k) / (1.0 + k);
    const double m = (1.0 - k) / (1.0 + k);

    if (tiltDb >= 0.0f)
    {
        // (J + s tau) / (1 + s tau): lows at -|T| dB, highs at 0 dB.
        b0 = kk;
        b1 = l;
        a1 = m;
    }
    else
    {
        // The inverse shape scaled by J: lows at 0 dB, highs at -|T| dB.
        b0 = j / kk;
        b1 = m * j / kk;
        a1 = l / kk;
    }

    return true;
}

void OptoTiltFilter::reset() noexcept
{
    x1[0] = x1[1] = y1[0] = y1[1] = 0.0;
    lastTilt = 1.0e9f;
}
} // namespace jx::opto
