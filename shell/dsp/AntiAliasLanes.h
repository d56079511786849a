#pragma once

#include "shell/dsp/AntiAliasCascade.h"

#include <cstddef>

namespace jx
{
/**
    One anti-alias cascade design run in several lanes side by side (channels, or the copies of a
    crossfade, all at one rate): its coefficients once, each lane's section states. Every lane
    gets AntiAliasCascade::process's arithmetic, operation by operation, so a lane gives the bits
    a cascade of its own would. Value-initialise it (`{}`) where it must start from rest; a
    holder that loads every value before a run may leave it uninitialised.
*/
template <int lanes>
struct AntiAliasLanes
{
    static constexpr int laneCount = lanes;
    static constexpr int sections = AntiAliasCascade::sectionCount;

    double b0[sections], b1[sections], b2[sections], a1[sections], a2[sections];
    alignas (32) double s1[sections][(std::size_t) lanes];
    alignas (32) double s2[sections][(std::size_t) lanes];

    /** Takes a design's coefficients; the lanes' states are left alone. */
    void setCoefficients (const AntiAliasCascade& design) noexcept
    {
        for (int k = 0; k < sections; ++k)
        {
            const auto& s = design.sections[(size_t) k];
            b0[k] = s.b0;
            b1[k] = s.b1;
            b2[k] = s.b2;
            a1[k] = s.a1;
            a2[k] = s.a2;
        }
    }

    void clear() noexcept
    {
        for (int k = 0; k < sections; ++k)
            for (int c = 0; c < lanes; ++c)
                s1[k][c] = s2[k][c] = 0.0;
    }

    /** One sample through one lane. */
    [[nodiscard]] double processLane (int lane, double x) noexcept
    {
        for (int k = 0; k < sections; ++k)
        {
            const double y = b0[k] * x + s1[k][lane];
            s1[k][lane] = b1[k] * x - a1[k] * y + s2[k][lane];
            s2[k][lane] = b2[k] * x - a2[k] * y;
            x = y;
        }
        return x;
    }

    /** One sample through every lane, x[lane] in place. */
    void process (double* x) noexcept
    {
        for (int k = 0; k < sections; ++k)
        {
            for (int c = 0; c < lanes; ++c)
            {
                const double y = b0[k] * x[c] + s1[k][c];
                s1[k][c] = b1[k] * x[c] - a1[k] * y + s2[k][c];
                s2[k][c] = b2[k] * x[c] - a2[k] * y;
                x[c] = y;
            }
        }
    }
};
} // namespace jx
