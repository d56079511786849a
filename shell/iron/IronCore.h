#pragma once

namespace jx
{
/** Points at the process-wide Langevin tables: 4097 values of L(x) for x = 0..30, followed
    directly by 4097 values of its slope L'(x). Built on the first call (thread-safe); owners of
    IronCore states call it from prepare/reset so no audio sample ever builds it. */
const double* langevinTables();

/** Langevin value and slope at one effective field, read from the tables. */
struct LangevinSample
{
    double value = 0.0;
    double slope = 0.0;
};

/** Interpolates the tables at x (odd value, even slope); |x| >= 30 gives the end entries. */
LangevinSample langevinLookup (double x) noexcept;

/**
    Magnetic core of an audio transformer: Jiles-Atherton hysteresis over a Langevin
    anhysteretic curve. A plain record of two doubles, stepped once per sample by its owner,
    which decides how a sample becomes a field and how the magnetisation becomes a sample.
*/
struct IronCore
{
    static constexpr double saturation = 275000.0;   // Ms
    static constexpr double shape = 14.1;            // a
    static constexpr double coupling = 5.0e-5;       // alpha
    static constexpr double pinning = 17.8;          // k
    static constexpr double reversibility = 0.55;    // c

    static constexpr int tableSize = 4097;
    static constexpr double tableRange = 30.0;

    double magnetisation = 0.0;
    double lastField = 0.0;

    /** One hysteresis step from lastField to field; returns the new magnetisation. */
    double step (double field) noexcept;

    void reset() noexcept
    {
        magnetisation = 0.0;
        lastField = 0.0;
    }
};
} // namespace jx
