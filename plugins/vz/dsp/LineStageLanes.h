#pragma once

#include "plugins/vz/dsp/LineStage.h"
#include "shell/dsp/SimdPath.h"

#include <cstdint>

namespace jx::vz
{
/**
    Up to four line stages run side by side in vector lanes: the two channels of a pair and,
    while they crossfade, both states of each. Every lane rounds exactly as LineStage::process
    does, so a lane gives the bits its stage would on its own.

    The lanes hold their stages' filter states and averages while they are in use: `take` loads
    them, `putBack` writes them back. A block of samples goes through each filter and the shaper
    in turn, so one sample's stage does not wait on the one before. Stages taken together must
    be prepared at one rate (their filters the same); others run in place one after another.
*/
class LineStageLanes
{
public:
    static constexpr int maxLanes = 4;

    explicit LineStageLanes (SimdPath path) noexcept : simdPath (runsSimdPath (path) ? path : SimdPath::baseline) {}
    ~LineStageLanes() { putBack(); }

    LineStageLanes (const LineStageLanes&) = delete;
    LineStageLanes& operator= (const LineStageLanes&) = delete;

    /** Whether exactly these stages, in this order, are what the lanes hold. */
    [[nodiscard]] bool holds (LineStage* const* stages, int count) const noexcept;

    /** Puts back what the lanes hold, then takes these stages (at most maxLanes). */
    void take (LineStage* const* stages, int count) noexcept;

    /** Writes the lanes' states back into their stages; the lanes are empty after. */
    void putBack() noexcept;

    /** Empties the lanes without writing back the lanes whose stage is `stale` (it was reset
        meanwhile); the others are written back. */
    void putBackAllBut (const LineStage* staleA, const LineStage* staleB) noexcept;

    /** A run of samples for the lanes: sample by sample, the lanes side by side. */
    struct Block
    {
        static constexpr int maxLength = 64;
        int length = 0;
        LineShape shape[maxLanes] {};   // each lane's curve (its gains in and out are per sample)
        alignas (32) double x[maxLength][maxLanes];
        alignas (32) double in[maxLength][maxLanes];
        alignas (32) double out[maxLength][maxLanes];
        alignas (32) double y[maxLength][maxLanes];        // what the stages give
        alignas (32) double colour[maxLength][maxLanes];   // each stage's colour meter after the sample
    };

    /** The block's samples through every lane taken, as LineStage::process gives them one by
        one; lanes beyond those taken are scratch. */
    void process (Block& block) noexcept;

    // The lanes' states, laid out for the vector kernels (unused lanes repeat lane 0).
    struct Cascade
    {
        double b0[5], b1[5], b2[5], a1[5], a2[5];
        double b0Zero[5], b1Zero[5], b2Zero[5];   // b * +0: the products of the zero-stuffed phases
        alignas (32) double s1[5][maxLanes];
        alignas (32) double s2[5][maxLanes];
    };
    struct Run
    {
        Cascade up, down;
        alignas (32) double meanSquare[maxLanes];
        alignas (32) double k80[maxLanes];
        alignas (32) double curve[maxLanes], inverseCurve[maxLanes], even[maxLanes];
        alignas (32) std::int64_t algebraic[maxLanes];   // all bits set where the lane's model is algebraic
        bool anyAlgebraic = false, anyTanh = false;
    };

private:
    bool together() const noexcept { return count > 0 && sharedFilters; }

    SimdPath simdPath;
    LineStage* stages[maxLanes] {};
    int count = 0;
    bool sharedFilters = false;
    Run run {};
};
} // namespace jx::vz
