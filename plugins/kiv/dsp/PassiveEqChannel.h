#pragma once

#include "plugins/kiv/dsp/EqNetworks.h"
#include "plugins/kiv/dsp/ValveStage.h"
#include "shell/dsp/AntiAliasCascade.h"
#include "shell/dsp/SimdPath.h"

#include <array>

namespace jx::kiv
{
/** One unit's tolerances: valve drive, core size and the two networks' capacitor scales. */
struct UnitTolerance
{
    double drive, core, programCap, midCap;
};

/** Source resistances and output gains of one termination. */
struct Termination
{
    double programSource, midSource, programGain, midGain;
};

/**
    One audio channel of the program EQ: the program network and the mid-range network, each
    stepped per sample with saturating inductors and followed by its valve make-up stage at
    twice the rate, with the unit's tolerances, the termination and the core size.
*/
class PassiveEqChannel
{
public:
    static constexpr double programMakeUp = 15.4882;
    static constexpr double midMakeUp = 35.05;
    static constexpr double retuneThreshold = 5.0e-4;   // relative inductance change that refactors
    static constexpr std::array<UnitTolerance, 8> unitTolerances {
        UnitTolerance { 1.0, 1.0, 1.0, 1.0 }, { 1.05, 0.96, 1.03, 0.985 }, { 0.955, 1.04, 0.975, 1.02 },
        { 1.08, 0.93, 1.015, 1.04 }, { 0.93, 1.06, 0.96, 0.975 }, { 1.12, 0.9, 1.05, 1.055 },
        { 0.975, 1.02, 0.99, 0.95 }, { 1.04, 0.975, 1.008, 1.025 } };
    static constexpr std::array<Termination, 3> terminations {
        Termination { 0.0, 600.0, 1.0, 1.0 },          // "600R Term"
        Termination { 600.0, 1200.0, 1.0464, 1.5357 },  // "Unterm"
        Termination { 9400.0, 10000.0, 1.7277, 9.3924 } };  // "Bridge"

    double supply = 1.0;
    ProgramEqNetwork programNetwork;
    MidEqNetwork midNetwork;
    ValveStage programStage, midStage;
    AntiAliasStage programAntiAlias, midAntiAlias;
    double programGain = 1.0, midGain = 1.0;
    double core = 1.0;
    double unitCoreFactor = 1.0;
    int tolUnit = 1;
    double tolPair = 0.0;
    bool programOn = true, midOn = true, colorOn = true;
    SimdPath simdPath = SimdPath::baseline;   // the widest the processor runs, from prepare on

    /** Makes sure the shared tables exist, so that prepare never builds them. */
    PassiveEqChannel();

    /** Netlists, cores, filters and stages at this rate; keeps controls and tolerances. */
    void prepare (double rate);

    /** Chooses the instruction set of runs of two or four lanes (a path the processor lacks
        falls back to the baseline); each gives the same bits. */
    void setSimdPath (SimdPath path) noexcept;

    [[nodiscard]] double processSample (double x) noexcept;

    /** One sample through each of two channels, as two processSample calls give (to the bit),
        but with their work interleaved so that it runs in about the time of one. */
    static void processPair (PassiveEqChannel& first, PassiveEqChannel& second, double& x0, double& x1) noexcept;

    /** Runs n samples in place through `first` (io[0]) and, when given, `second` (io[1]): what
        processSample gives sample by sample, to the bit, stage by stage in runs of maxRun. */
    static void processRun (PassiveEqChannel& first, PassiveEqChannel* second, double* const* io, int n) noexcept;

    /** As processRun for `count` channels (1, 2 or 4), each on its own io[c]: channels that
        share their switches run side by side, each to the bit what it gives alone. */
    static void processGroup (PassiveEqChannel* const* channels, double* const* io, int count, int n) noexcept;

    static constexpr int maxRun = 16;

    void setProgramControls (double lowBoost, double lowAtten, int lowFreq, double highBoost, double bandwidth,
                             int highFreq, double highAtten, int highAttenFreq) noexcept;
    void setMidControls (double lowPeak, int lowFreq, double dip, int dipFreq, double highPeak, int highFreq) noexcept;
    void setServiceMod500 (bool on) noexcept;
    void setTermination (int index) noexcept;
    void setTolerances (int unit, double pair) noexcept;
    void setFeedback (int index) noexcept;

    /** Between these two calls, changes only note which network needs rebuilding; the end
        rebuilds each of them once, as the last change alone would have. */
    void beginChanges() noexcept { deferRebuilds = true; }
    void endChanges() noexcept;

    /** Applies `core` (times the unit's core factor) to both networks and transformers. */
    void applyCore() noexcept;

    /** Back to rest: element states, cores, filters and transformers cleared, networks at their
        nominal inductances; controls, tolerances and tables are kept. */
    void resetCircuit() noexcept;

    /** Largest core magnetisation of the networks' inductors and of the transformers, 0..1. */
    [[nodiscard]] double filterSaturation() const noexcept;
    [[nodiscard]] double ironSaturation() const noexcept;

private:
    bool deferRebuilds = false, programPending = false, midPending = false;

    void rebuildProgram() noexcept;
    void rebuildMid() noexcept;
};
} // namespace jx::kiv
