#pragma once

#include <array>

namespace jx::strip
{
/**
    The internal supply rail that a chain of stages shares, and the state of the crosstalk at the
    boundaries between them. Louder stages draw more and pull the rail down (5 ms attack, 100 ms
    release, the rail itself settling over 20 ms), never below 0.25; with no crosstalk or no sag
    depth it stays at 1.
*/
class SupplySag
{
public:
    static constexpr int maxStages = 8;
    static constexpr int numBoundaries = 4;
    static constexpr double railFloor = 0.25;

    struct Stage
    {
        float idleDraw = 0.0f;
        float levelDraw = 0.0f;
        float draw = 1.0f;
        bool active = false;
    };

    /** Coefficients for the rate; envelopes and bleed states cleared, rail back at 1. */
    void prepare (double sampleRate) noexcept;

    /** One sample: one level (linear peak) per stage, count of them. */
    void process (const float* levels, int count) noexcept;

    /** numSamples samples at once, levels[k] being stage k's row: the same rail as process
        sample by sample, with the per-block work done once. */
    void processBlock (const float* const* levels, int count, int numSamples) noexcept;

    double rail() const noexcept { return railFactor; }

    // Written by the owner.
    double amount = 0.0;        // crosstalk amount, 0..1
    double sagDepth = 0.0;      // 0..8
    std::array<Stage, maxStages> stages {};
    int stageCount = 3;

    /** One boundary's high-pass state: each channel hears the other's signal above 1.5 kHz. */
    struct BleedFilter
    {
        double coefficient = 0.0;
        double lowLeft = 0.0, lowRight = 0.0;
    };
    std::array<BleedFilter, numBoundaries> bleedFilters {};

private:
    std::array<double, maxStages> envelopes {};
    double attack = 0.0, release = 0.0, railCoefficient = 0.0;
    double railFactor = 1.0;
};

/** Crosstalk at boundary `index` (0..3): each channel takes in the other's high-passed signal at
    the crosstalk gain of the sag's amount shared among its stages. Mono (right null) leaves
    the left channel as it is. */
void stageBleed (SupplySag& sag, int index, float* left, float* right, int numSamples) noexcept;
} // namespace jx::strip
