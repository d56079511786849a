#pragma once

#include <array>

namespace jx
{
/**
    A 10th-order inverse Chebyshev low-pass in five second-order sections (transposed direct
    form II), for the filters around a nonlinearity run at a multiple of the host rate. A
    constructed cascade passes its input unchanged until it is designed.
*/
class AntiAliasCascade
{
public:
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;
    };

    static constexpr int sectionCount = 5;

    /** Designs the sections for the rate they run at; the stop-band depth follows from how far
        stopEdge lies above passEdge (0.1-dB pass band, at most 60 dB). States are kept. */
    void design (double designRate, double stopEdge, double passEdge) noexcept;

    [[nodiscard]] double process (double x) noexcept
    {
        for (auto& s : sections)
        {
            const double y = s.b0 * x + s.s1;
            s.s1 = s.b1 * x - s.a1 * y + s.s2;
            s.s2 = s.b2 * x - s.a2 * y;
            x = y;
        }
        return x;
    }

    void reset() noexcept;

    /** Stop-band attenuation in dB a design with these edges reaches at its stop edge. */
    [[nodiscard]] static double stopBandDepthDb (double stopEdge, double passEdge) noexcept;

    std::array<Section, sectionCount> sections {};
};

/**
    The two filters of a 2x path: `up` smooths the zero-stuffed signal before the nonlinearity,
    `down` band-limits its result before every second sample is kept. Both are designed at twice
    the host rate with edges that follow the host rate.
*/
struct AntiAliasStage
{
    double rate = 48000.0;
    AntiAliasCascade up, down;

    static constexpr double lowestRate = 8000.0;
    static constexpr double highestRate = 384000.0;

    /** Designs both cascades for this host rate (clamped to 8..384 kHz) and clears them; they
        run at `factor` times that rate (2 for a 2x path, 4 for a 4x one), with the same edges. */
    void prepare (double hostRate, int factor = 2) noexcept;
    void reset() noexcept;

    [[nodiscard]] static double stopEdgeFor (double hostRate) noexcept;
    [[nodiscard]] static double passEdgeFor (double hostRate) noexcept;
};
} // namespace jx
