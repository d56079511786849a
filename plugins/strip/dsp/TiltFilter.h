#pragma once

namespace jx::strip
{
/**
    A first-order tilt around 700 Hz: -6..+6 dB towards the top of the spectrum and the opposite
    towards 0 Hz (positive brightens). Exactly 0 dB passes the signal bit for bit, while the
    states keep following it, so a later tilt starts without a step.
*/
class TiltFilter
{
public:
    /** Clears the states and designs for the present tilt at the new rate. */
    void prepare (double sampleRate) noexcept;

    /** dB, clamped to -6..6 (not a number: 0). */
    void setTilt (double db) noexcept;

    /** In place; right may be null (mono). */
    void process (float* left, float* right, int numSamples) noexcept;

    double tilt() const noexcept { return tiltDb; }
    bool isBypassed() const noexcept { return bypass; }

private:
    struct State
    {
        double x1 = 0.0, y1 = 0.0;
    };

    void processChannel (float* samples, State& state, int numSamples) noexcept;

    double sampleRate = 48000.0;
    double tiltDb = 0.0;
    double b0 = 1.0, b1 = 0.0, a1 = 0.0;
    bool bypass = true;
    State left, right;
};
} // namespace jx::strip
