#pragma once

#include "plugins/kiv/dsp/CoreStepPair.h"
#include "plugins/kiv/dsp/MagneticCore.h"
#include "plugins/kiv/dsp/ValveTables.h"

#include <algorithm>
#include <cstddef>

namespace jx::kiv
{
/**
    A valve recovery amplifier at twice the host rate: triode into a push-pull or single-ended
    output valve with feedback around both (a table per feedback setting, normalised to an
    exact small-signal gain), then an output transformer with a saturating core and a DC
    blocker. The tables are shared; the stage holds only its own state.
*/
class ValveStage
{
public:
    ValveOutput outputType = ValveOutput::pushPull;
    double inputScale = 1.0;
    double range = 4.0;
    double drive = 1.0;   // unit drive factor 0.5..2
    double cathodeBias = 1.5;
    double plateIdle = 220.0;
    double pushPullIdle = 0.0;
    double singleEndedIdle = 0.0;
    int feedbackIndex = 2;

    // Transformer.
    double lowCoeff = 0.0;
    double dcCoeff = 0.0;
    double fieldFactor = 14.0;
    double coreDivisor = 1.0;
    double low = 0.0;
    double dc = 0.0;
    double magnetisation = 0.0;
    double previousField = 0.0;

    /** Takes the tables for outputType, range and this closed-loop gain (built on first use in
        the process). Set outputType, inputScale and range first, the transformer after. */
    void prepare (double gain);

    /** What shape derives from the slowly changing members: worked out once for a run of
        samples, it keeps divisions off the per-sample path. */
    struct Constants
    {
        double perDrive, entriesPerVolt, fieldPerVolt, perLinearMagnetisation;
    };

    [[nodiscard]] Constants constants() const noexcept
    {
        const double k = fieldFactor / coreDivisor;
        return { 1.0 / drive, (ValveTables::size - 1) / (2.0 * range), k, 1.0 / (k * core::initialSlope) };
    }

    /** One oversampled sample. */
    [[nodiscard]] double shape (double x) noexcept { return shape (x, constants()); }

    /** One oversampled sample with constants() as they stand. */
    [[nodiscard]] double shape (double x, const Constants& c) noexcept
    {
        const double u = std::clamp (x * inputScale * drive, -range, range);
        const double y = interpolateTable (tables->transfer[(size_t) feedbackIndex], (range + u) * c.entriesPerVolt);
        return transformerStep (y, c) * c.perDrive;
    }

    /** shape for two stages at once, each given its constants: to the bit what two shape calls
        give, but the two transformer cores step side by side. */
    static void shapePair (ValveStage& a, ValveStage& b, const Constants& ca, const Constants& cb, double& xa, double& xb) noexcept
    {
        ValveStage* const stage[2] = { &a, &b };
        const Constants* const constants[2] = { &ca, &cb };
        double* const io[2] = { &xa, &xb };
        shapePairs<1> (stage, constants, io);
    }

    /** shape for 2 * pairs stages at once, as shapePair for each pair, the pairs' core steps
        next to one another so that their chains overlap. */
    template <std::size_t pairs>
    static void shapePairs (ValveStage* const* stage, const Constants* const* constants, double* const* io) noexcept
    {
        constexpr std::size_t count = 2 * pairs;
#if JX_KIV_CORE_PAIRS
        double y[count], h[count], dh[count], m[count], unusedSlope[count] {};
        for (std::size_t c = 0; c < count; ++c)
            stage[c]->beginShape (*io[c], *constants[c], y[c], h[c], dh[c], m[c]);
        for (std::size_t k = 0; k < pairs; ++k)
            jilesAthertonStepPair (m + 2 * k, unusedSlope + 2 * k, h + 2 * k, dh + 2 * k);
        for (std::size_t c = 0; c < count; ++c)
            *io[c] = stage[c]->endShape (*constants[c], y[c], h[c], m[c]);
#else
        for (std::size_t c = 0; c < count; ++c)
            *io[c] = stage[c]->shape (*io[c], *constants[c]);
#endif
    }

#if JX_KIV_CORE_QUADS
    /** shapePairs with the cores stepped four at a time (to the same bits); AVX2 processors only. */
    template <std::size_t quads>
    JX_KIV_AVX2 static void shapeQuads (ValveStage* const* stage, const Constants* const* constants, double* const* io) noexcept
    {
        constexpr std::size_t count = 4 * quads;
        double y[count], h[count], dh[count], m[count], unusedSlope[count] {};
        for (std::size_t c = 0; c < count; ++c)
            stage[c]->beginShape (*io[c], *constants[c], y[c], h[c], dh[c], m[c]);
        for (std::size_t k = 0; k < quads; ++k)
            jilesAthertonStepQuad (m + 4 * k, unusedSlope + 4 * k, h + 4 * k, dh + 4 * k);
        for (std::size_t c = 0; c < count; ++c)
            *io[c] = stage[c]->endShape (*constants[c], y[c], h[c], m[c]);
    }
#endif

    // shape in two halves around the transformer core's step, for the paired callers.
    [[gnu::always_inline]] void beginShape (double x, const Constants& c, double& y, double& h, double& dh, double& m) noexcept
    {
        const double u = std::clamp (x * inputScale * drive, -range, range);
        y = interpolateTable (tables->transfer[(size_t) feedbackIndex], (range + u) * c.entriesPerVolt);
        low += lowCoeff * (y - low);
        h = low * c.fieldPerVolt;
        dh = h - previousField;
        m = magnetisation;
    }

    [[gnu::always_inline]] double endShape (const Constants& c, double y, double h, double m) noexcept
    {
        magnetisation = m;
        previousField = h;
        const double e = magnetisation * c.perLinearMagnetisation - low + y;
        dc += dcCoeff * (e - dc);
        return (e - dc) * c.perDrive;
    }

    [[nodiscard]] double openLoop (double grid) const noexcept { return tables->openLoop (grid); }
    [[nodiscard]] double plateVoltage (double grid) const noexcept { return tables->plateVoltage (grid); }

    [[nodiscard]] double transformerStep (double y) noexcept { return transformerStep (y, constants()); }

    [[nodiscard]] double transformerStep (double y, const Constants& c) noexcept
    {
        low += lowCoeff * (y - low);
        const double h = low * c.fieldPerVolt;
        if (! exactlyEqual (h - previousField, 0.0))
            magnetisation = jilesAthertonStep (magnetisation, h, h - previousField).magnetisation;
        previousField = h;
        // The low band is replaced by the core's output, which equals it while the core is linear.
        const double e = magnetisation * c.perLinearMagnetisation - low + y;
        dc += dcCoeff * (e - dc);
        return e - dc;
    }

    /** Transformer coefficients for corners of 10 Hz at the stage's rate, and a cleared state. */
    void setTransformer (double oversampledRate, double factor) noexcept;
    void clearTransformer() noexcept;

    void setFeedback (int index) noexcept;

    [[nodiscard]] double saturation() const noexcept;
    [[nodiscard]] const ValveTables& sharedTables() const noexcept { return *tables; }

private:
    const ValveTables* tables = &silentValveTables();
};
} // namespace jx::kiv
