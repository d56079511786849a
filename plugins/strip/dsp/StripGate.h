#pragma once

namespace jx::strip
{
/**
    The strip's gate and expander, on one or two channels with one detector. Expander mode
    takes 1 dB of gain per dB below the threshold, down to -40 dB; gate mode ("Gate 1:20") closes
    to -80 dB with about 2 dB of hysteresis: it opens above 1.26 x the threshold and closes below it.
*/
class StripGate
{
public:
    enum Mode { expander = 0, gate = 1 };

    void prepare (double sampleRate) noexcept;

    /** A block's settings: switched in, threshold in dB, mode (1 = gate), release in ms (25 ms at least). */
    void configure (bool enabled, double thresholdDb, int mode, double releaseMs) noexcept;

    /** In place; right may be null (mono). */
    void process (float* left, float* right, int numSamples) noexcept;

    double gain() const noexcept { return gainState; }
    bool isOpen() const noexcept { return open; }

private:
    double sampleRate = 48000.0;
    bool enabled = false;
    double threshold = 1.0;         // linear
    double exponent = 1.0;          // 1 expander, 19 gate
    double floor = 0.01;            // linear
    double openCoefficient = 0.0;   // 0.5 ms; also the envelope's attack
    double envelopeRelease = 0.0;   // 15 ms
    double gainRelease = 0.0;
    double envelope = 0.0;
    double gainState = 1.0;
    bool open = true;
};
} // namespace jx::strip
