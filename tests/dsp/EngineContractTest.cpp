/*
 * Checks at compile time which engine shapes the contract accepts, and at run time the small
 * helpers for partner units and supply rails. The static_asserts turn a contract that is too loose
 * or too strict into a failed build. Each refused struct breaks the accepted shape in one respect
 * only, so its assert tests that one rule; keep it so when the contract grows.
 */
#include "shell/dsp/EngineContract.h"
#include "shell/dsp/UnitScatter.h"

#include <gtest/gtest.h>

namespace
{
// The smallest engine of the one shape, on each sample type; and shapes the contract refuses.
template <typename Sample>
struct GainEngine
{
    struct Settings { float gainDb = 0.0f; };
    struct Meters : jx::EngineMeters { float peak = 0.0f; };

    int prepare (double, int, int) { return 0; }
    void reset() noexcept {}
    void configure (const Settings&) noexcept {}
    void process (Sample* const*, int, int) noexcept {}
    Meters meters() const noexcept { return {}; }
};

// Its Meters does not derive from jx::EngineMeters; the rest fits.
struct MetersWithoutReduction
{
    struct Settings {};
    struct Meters { float level = 0.0f; };
    int prepare (double, int, int) { return 0; }
    void reset() noexcept {}
    void configure (const Settings&) noexcept {}
    void process (float* const*, int, int) noexcept {}
    Meters meters() const noexcept { return {}; }
};

struct ThrowingProcess
{
    struct Settings {};
    using Meters = jx::EngineMeters;
    int prepare (double, int, int) { return 0; }
    void reset() noexcept {}
    void configure (const Settings&) noexcept {}
    // The missing noexcept is the one departure here, although the body throws nothing.
    void process (float* const*, int, int) {}
    Meters meters() const noexcept { return {}; }
};

struct OwningSettings
{
    // A hand-written copy constructor, even an empty one, makes the type not trivially copyable.
    struct Settings { Settings() = default; Settings (const Settings&) {} };
    using Meters = jx::EngineMeters;
    int prepare (double, int, int) { return 0; }
    void reset() noexcept {}
    void configure (const Settings&) noexcept {}
    void process (float* const*, int, int) noexcept {}
    Meters meters() const noexcept { return {}; }
};

static_assert (jx::EngineContract<GainEngine<float>>);
static_assert (jx::EngineContract<GainEngine<double>>);
// An engine is tied to the sample type its process takes: the double engine does not count as one
// on float.
static_assert (jx::EngineOn<GainEngine<double>, double> && ! jx::EngineOn<GainEngine<double>, float>);
static_assert (! jx::EngineContract<MetersWithoutReduction>);
static_assert (! jx::EngineContract<ThrowingProcess>);
static_assert (! jx::EngineContract<OwningSettings>);

TEST (PartnerUnit, TwoPlacesUpTheRackWrappingAndClamped)
{
    // The unit is first held to 1 to 8, then moved up two with wrapping: 7 goes past 8 to 1, while
    // 1000 counts as 8 and gives 2.
    const struct { int unit, partner; } cases[] = {
        { 1, 3 }, { 2, 4 }, { 3, 5 }, { 4, 6 }, { 5, 7 }, { 6, 8 }, { 7, 1 }, { 8, 2 },
        { 0, 3 }, { -5, 3 }, { 9, 2 }, { 1000, 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (jx::partnerUnit (c.unit), c.partner) << c.unit;
}

TEST (RailShare, MovesTheRailByItsShareInTheCallersTypes)
{
    EXPECT_EQ (jx::railShare (1.0, 0.5), 1.0);
    EXPECT_EQ (jx::railShare (0.8, 0.5), (0.8 - 1.0) * 0.5 + 1.0);
    EXPECT_EQ (jx::railShare (0.9f, 0.55f), (0.9f - 1.0f) * 0.55f + 1.0f);
    static_assert (std::is_same_v<decltype (jx::railShare (0.9f, 0.55f)), float>);
    // The exact literal pins the order of the arithmetic: (0 - 1) * 0.7 + 1 rounds to this value,
    // not to the double nearest 0.3.
    EXPECT_EQ (jx::railShare (0.0, 0.7), 0.30000000000000004);
}

TEST (SupplyRail, PerSampleFactorsWinOverTheBlockValue)
{
    const float factors[] = { 0.9f, 1.1f };
    // With no factors the block value holds at every index; with them, index 1 reads 1.1 and 0.95
    // is ignored.
    EXPECT_EQ ((jx::SupplyRail { 0.95f, nullptr }).at (1), 0.95f);
    EXPECT_EQ ((jx::SupplyRail { 0.95f, factors }).at (1), 1.1f);
}
} // namespace
