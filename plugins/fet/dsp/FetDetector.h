#pragma once

namespace jx
{
/** Side-chain detector of a FET circuit, fed from the gain cell's output. Its control voltage
    closes the cell for the next sample. */
struct FetDetector
{
    double rate = 96000.0;
    double highPassHz = 0.0;
    bool emphasisOn = false;
    double gain = 1.0;              // FET law: level gain
    double offset = 0.3;            // FET law: threshold offset, volts
    bool dbMode = false;            // dB law (models 1 and 2)
    double thresholdDb = -24.0;
    double ratio = 4.0;
    double kneeDb = 3.0;
    double seriesR = 27000.0;
    double twoK = 0.00066;
    double pinchGap = 0.05;
    double levelOffsetDb = 0.0;
    double attackCoef = 0.0;
    double releaseCoef = 0.0;
    bool autoRelease = false;
    double maxControl = 0.8;        // FET law: largest control voltage
    double listen = 0.0;            // filtered side-chain signal of the last sample
    double highPassCoef = 0.0;
    double emphasisCoef = 0.0;      // 3183 Hz
    double fastReleaseCoef = 0.0;   // 30 ms
    double trackRiseCoef = 0.0;     // 0.5 s
    double trackFallCoef = 0.0;     // 2.5 s
    double control = 0.0;           // the control voltage
    double track = 0.0;             // slow tracker of control (auto release)
    double highPassState = 0.0;
    double emphasisState = 0.0;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;     // leaves listen alone
    double process (double y) noexcept;

private:
    double targetControl (double y) const noexcept;
};
} // namespace jx
