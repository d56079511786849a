/*
 * Fills a table of the Langevin function and its slope during static initialisation, then scales
 * it into a second table of values and steps for the paired core. The two lookups at the end only
 * read the first table, so they depend on that start-up work.
 */
#include "shell/dsp/IronCore.h"
#include "shell/dsp/IronCorePair.h"

#include <algorithm>
#include <cstddef>

namespace jx
{
namespace
{
iron_detail::LangevinTables buildTables()
{
    constexpr int lastEntry = iron_detail::lastEntry;
    iron_detail::LangevinTables t {};
    for (int i = 0; i < IronCore::tableSize; ++i)
    {
        const double x = i * IronCore::tableRange / lastEntry;
        // Entries lie 30 / 4096, about 0.0073, apart, so only entry 0 takes this branch. The
        // closed forms would subtract infinity from infinity there and store NaN.
        const bool nearZero = std::abs (x) < 1.0e-4;
        const double sinhX = std::sinh (x);
        t[(std::size_t) i] = nearZero ? x / 3.0 : 1.0 / std::tanh (x) - 1.0 / x;
        t[(std::size_t) (IronCore::tableSize + i)] = nearZero ? 1.0 / 3.0 : 1.0 / (x * x) - 1.0 / (sinhX * sinhX);
    }
    return t;
}

iron_detail::IronCoreEntries buildEntries (const iron_detail::LangevinTables& tables)
{
    using namespace iron_detail;
    const double* value = tables.data();
    const double* slope = value + IronCore::tableSize;
    IronCoreEntries t {};

    for (std::size_t i = 0; i < t.size(); ++i)
    {
        // At i = 4096 next stays 4096 and both steps are 0. Uncapped, value[4097] would be the
        // first slope and slope[4097] would lie past the array.
        const std::size_t next = std::min (i + 1, t.size() - 1);
        t[i].anhysteretic = IronCore::saturation * value[i];
        t[i].anhystereticStep = IronCore::saturation * value[next] - t[i].anhysteretic;
        t[i].reversible = reversibleGain * slope[i];
        t[i].reversibleStep = reversibleGain * slope[next] - t[i].reversible;
    }
    return t;
}
} // namespace

// A few thousand sinh at start-up; no static initialiser steps a core, so the order is safe.
const iron_detail::LangevinTables iron_detail::langevinData = buildTables();

// Defined after the tables it is formed from: one unit initialises in order.
const iron_detail::IronCoreEntries iron_detail::coreEntries = buildEntries (langevinData);

const double* langevinTables()
{
    return iron_detail::langevinData.data();
}

LangevinSample langevinLookup (double x) noexcept
{
    return iron_detail::interpolate (x);
}
} // namespace jx
