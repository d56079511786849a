#pragma once

namespace jx::tape
{
/**
    One channel's replay head: a head-bump peak, a gap-loss low-pass, a high-band tilt (bias
    brightness) and a fractional delay that carries the azimuth. Redesigned by its owner every few
    samples from the tape speed and the recorded level.
*/
class ReplayHead
{
public:
    void setSampleRate (double rate) noexcept { sampleRate = rate; }
    void configure (double bumpHz, double bumpDb, double gapHz, double tiltDb) noexcept;
    void clear() noexcept;

    /** One sample through the head; delay is in samples around the nominal 1, held to 0.02..1.98. */
    double process (double x, double delay) noexcept
    {
        const double e = bump.run (x);
        double f = gap.run (e);
        low += (f - low) * split;
        f = low + (f - low) * highGain;

        const double m = delay < 0.02 ? 0.02 : (delay > 1.98 ? 1.98 : delay);
        const double out = m < 1.0 ? f + (p1 - f) * m : p1 + (p2 - p1) * (m - 1.0);
        p2 = p1;
        p1 = f;
        return out;
    }

private:
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, s1 = 0.0, s2 = 0.0;

        double run (double x) noexcept
        {
            const double y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    double sampleRate = 48000.0;
    Biquad bump, gap;
    double low = 0.0, split = 0.0, highGain = 1.0;
    double p1 = 0.0, p2 = 0.0;
};
} // namespace jx::tape
