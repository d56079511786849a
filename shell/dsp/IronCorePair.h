#pragma once

#include "shell/dsp/DoublePair.h"
#include "shell/dsp/IronCore.h"

#include <array>

namespace jx
{
/** One entry of the Langevin table as IronCorePair reads it: the anhysteretic magnetisation
    Ms L(x) and the reversible slope c Ms L'(x) / a, each with the step to the next entry, so an
    interpolation is one product and one sum, and one cache line holds all four. */
struct alignas (32) IronCoreEntry
{
    double anhysteretic, anhystereticStep, reversible, reversibleStep;
};

namespace iron_detail
{
// Filled from langevinData during static initialisation (same unit, so after it); the last
// entry has no step, so a position held at the end reads it exactly.
using IronCoreEntries = std::array<IronCoreEntry, IronCore::tableSize>;
extern const IronCoreEntries coreEntries;
} // namespace iron_detail

/**
    Two iron cores (e.g. left and right) stepped side by side, with the hysteresis step arranged
    for a feedback loop that runs through it every sample: the table position comes from the
    field and the magnetisation in one product and one sum (or straight from the owner's own
    drive), the table holds the scaled values with their steps, the field step sits inside the
    one quotient, and the bounds are single-instruction clamps. It follows IronCore::step to
    within rounding, not bit for bit; each lane steps alone, so a pair given the same lanes
    twice is a single core.

    Load from the cores, step a run with the state in registers, store back.
*/
struct IronCorePair
{
    /** Table position per unit of field, and per unit of magnetisation: the effective field
        (H + alpha M) / a in table entries is H fieldToPosition + M magnetisationToPosition. */
    static constexpr double fieldToPosition = iron_detail::inverseShape * iron_detail::entriesPerUnit;
    static constexpr double magnetisationToPosition = IronCore::coupling * fieldToPosition;

    DoublePair magnetisation {};
    DoublePair lastField {};

    [[nodiscard]] static IronCorePair of (const IronCore& a, const IronCore& b) noexcept
    {
        return { pairOf (a.magnetisation, b.magnetisation), pairOf (a.lastField, b.lastField) };
    }

    void store (IronCore& a, IronCore& b) const noexcept
    {
        a.magnetisation = magnetisation[0];
        a.lastField = lastField[0];
        b.magnetisation = magnetisation[1];
        b.lastField = lastField[1];
    }

    /** One step of both cores to field; returns the new magnetisations. */
    [[gnu::always_inline]] DoublePair step (DoublePair field) noexcept
    {
        return stepAt (field * fieldToPosition + magnetisation * magnetisationToPosition, field);
    }

    /** step() with the table position formed by the caller, e.g. straight from its own drive:
        position = field fieldToPosition + magnetisation magnetisationToPosition, however its
        products fall. A field that is not finite, or repeats, leaves its core where it was. */
    [[gnu::always_inline]] DoublePair stepAt (DoublePair position, DoublePair field) noexcept;
};

inline DoublePair IronCorePair::stepAt (DoublePair position, DoublePair field) noexcept
{
    using namespace iron_detail;
    constexpr double coupling = IronCore::coupling;
    constexpr double saturation = IronCore::saturation;
    constexpr double pinned = irreversibleWeight * IronCore::pinning;
    const DoublePair m = magnetisation;

    // A broken field steps as a repeat: no increment, and the last field stays. Off the loop
    // through the magnetisation, like everything formed from the field alone.
    field = pairIsFinite (field) ? field : lastField;
    const DoublePair step = field - lastField;
    const PairMask rising = field > lastField;
    lastField = field;

    // |x| beyond the table (NaN too) reads its last entry.
    const DoublePair held = pickLess (pairAbs (position), splat ((double) lastEntry));
    const int i = (int) held[0];
    const int j = (int) held[1];
    const DoublePair f = held - pairOf ((double) i, (double) j);
    const IronCoreEntry& a = coreEntries[(std::size_t) i];
    const IronCoreEntry& b = coreEntries[(std::size_t) j];
    const DoublePair anhysteretic = pairCopySign (pairOf (a.anhysteretic, b.anhysteretic)
                                                      + pairOf (a.anhystereticStep, b.anhystereticStep) * f,
                                                  position);
    const DoublePair reversible = pairOf (a.reversible, b.reversible) + pairOf (a.reversibleStep, b.reversibleStep) * f;
    const DoublePair distance = anhysteretic - m;

    // q = direction k (1 - c) - alpha (Ms L - M), held away from 0 with its sign.
    const DoublePair q = ((rising ? splat (pinned) : splat (-pinned)) + m * coupling) - anhysteretic * coupling;
    const DoublePair heldQ = pairCopySign (pickGreater (pairAbs (q), splat (0.001)), q);

    // increment = max (0, slope) step, slope = (irreversible + reversible) / (1 - feedback) with
    // irreversible = w D / q only while the field moves towards the anhysteretic curve: both
    // terms over q, so one quotient serves both cases.
    const PairMask towards = rising ? distance > 0.0 : distance < 0.0;
    const DoublePair irreversible = towards ? distance * (irreversibleWeight * step) : splat (0.0);
    const DoublePair feedback = 1.0 - reversible * coupling;
    const DoublePair increment = ((reversible * step) * heldQ + irreversible) / (heldQ * feedback);
    const DoublePair moved = rising ? pickGreater (increment, splat (0.0)) : pickLess (increment, splat (0.0));   // NaN reads 0

    // The bounds keep a NaN magnetisation (a state poisoned from outside) for the owner to see.
    magnetisation = pickLess (splat (saturation), pickGreater (splat (-saturation), m + moved));
    return magnetisation;
}
} // namespace jx
