#pragma once

namespace jx::opto
{
/**
    The side chain's tilt: a first-order shelf from a 220 kOhm pot and a 1 nF cap. A positive
    tilt lowers the lows by that many dB (highs at 0 dB), a negative one lowers the highs. One
    coefficient set, a state per channel (0 left, 1 right).
*/
struct OptoTiltFilter
{
    double b0 = 1.0, b1 = 0.0, a1 = 0.0;
    double x1[2] {};
    double y1[2] {};
    float lastTilt = 1.0e9f;   // forces the first computation

    /** Recomputes the coefficients when the tilt (dB) differs from the last one; true when it did. */
    bool setTilt (float tiltDb, double rate) noexcept;

    /** Clears the memories and forgets the tilt. */
    void reset() noexcept;

    double process (int channel, double x) noexcept
    {
        const double y = b0 * x + b1 * x1[channel] - a1 * y1[channel];
        x1[channel] = x;
        y1[channel] = y;
        return y;
    }
};
} // namespace jx::opto
