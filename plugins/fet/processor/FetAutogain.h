#pragma once

namespace jx
{
/**
    Block-rate level matching of the FET plug-in: averages the level offset (mode "Drive Comp")
    or the input and output powers (mode "Match Bypass") over about 2.5 s and moves the makeup
    correction towards the result at no more than 6 dB per second.
*/
class FetAutogain
{
public:
    /** Forgets the averages; the next measured block starts them afresh. */
    void reset() noexcept;

    /** One block. mode is the `autogain` index, inputPower the mean square of the dry input,
        outputPower that of the processed block, offsetDb the gain reduction minus the input gain.
        Returns the correction in dB (0 when off). */
    double update (int mode, double blockSeconds, double inputPower, double outputPower, double offsetDb) noexcept;

    double getCorrectionDb() const noexcept { return correctionDb; }

    static constexpr double maxSlewDbPerSecond = 6.0;
    static constexpr double limitDb = 24.0;

private:
    double levelOffsetDb = 0.0;
    double inputPower = 1.0e-6;
    double outputPower = 1.0e-6;
    double correctionDb = 0.0;
    bool fresh = true;
};
} // namespace jx
