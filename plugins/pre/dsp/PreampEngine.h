#pragma once

#include "PreampBiquad.h"
#include "PreampLadders.h"
#include "PreampShaping.h"
#include "PreampTransformer.h"

#include "shell/dsp/SimdPath.h"

#include <array>

namespace jx::pre
{
/** The circuit laws, in the order of the model switch. */
enum PreampLaw : int
{
    precision = 0,   // a clean, smoothed gain
    classA = 1,      // input iron, three soft-clipping stages, biased output iron
    opAmp = 2,       // slew-limited op-amp stage and its transformer
    tube = 3,        // valve amplifier with switched feedback, filters, output iron
    porta = 4,       // cassette desk channel, no iron
};

/** What the owner asks of one engine. */
struct PreampConfig
{
    int law = classA;
    int source = 1;             // 0 mic level, 1 line level
    bool lowImpedance = false;  // 300 ohms instead of 1200
    double gain = 0.0;          // dB; each law clamps and steps it its own way
    int unit = 1;               // tolerance seat 1..8
    double pair = 0.0;          // right channel's drift toward the partner unit, 0..1
    double cal = 1.0;           // operating level 1..3
    double iron = 1.0;          // transformer amount 0.5..2
    double rail = 1.0;          // supply rail factor (1 = nominal)
};

/**
    One audio channel of the preamp circuit, at the engine rate, in 64-bit floats. Holds no
    state of its owner: the processor and the channel strip's preamp slot both run it as is.
    Law, source, unit and impedance changes belong to an idle engine (configure with snap, then
    reset); every other control glides.
*/
class PreampEngine
{
public:
    PreampEngine() noexcept;

    /** Sets the rate, glide times, transformers and filters, then loads `config` from rest. */
    void prepare (double rate, bool isRight, const PreampConfig& config);

    /** Applies a configuration; with snap every glide lands on its target at once. */
    void configure (const PreampConfig& config, bool snap) noexcept;

    /** Clears transformer, filter, slew and stress states (glides and tolerances stay). */
    void reset() noexcept;

    double processSample (double x) noexcept;

    /** processSample over a block, in place, with the same results bit for bit. */
    void processBlock (double* samples, int numSamples) noexcept;

    /** processBlock of two engines (e.g. a left and a right channel) at once, their steps
        interleaved so that the two channels' dependency chains overlap. */
    static void processPair (PreampEngine& first, PreampEngine& second, double* firstSamples,
                             double* secondSamples, int numSamples) noexcept;

    /** The instruction set the loops run on: the widest the processor has, found in prepare;
        every path gives the same bits. */
    void setSimdPath (SimdPath path) noexcept;
    SimdPath getSimdPath() const noexcept { return simdPath; }

    /** Net gain of the engine in dB: what a small signal gains once it is at rest. */
    double effectiveGain() const noexcept { return effectiveGainDb; }

    /** Largest clip-stage drive over its ceiling since the owner last cleared it. */
    double stressPeak() const noexcept { return stress; }
    void clearStressPeak() noexcept { stress = 0.0; }

    /** Magnetisation of the law's last transformer away from its rest, fraction of saturation;
        0 for the laws without iron. */
    double fluxDeviation() const noexcept;

    const PreampConfig& config() const noexcept { return configuration; }
    std::array<double, 4> tolerances() const noexcept { return { t0, t1, t2, t3 }; }
    double ironCurve() const noexcept { return ironShape; }
    double impedanceFactor() const noexcept { return impedance; }

    PreampTransformer inputTransformer, outputTransformer, opAmpTransformer, valveTransformer;
    PreampBiquad inputLowPass;

private:
    // Samples run in short runs, each law in three steps over the whole run: the stateful
    // front (filters, input iron, slew), the memoryless shaping (the soft clippers, where most
    // of the arithmetic is) and the stateful back (output iron, filters). The shaping of one
    // sample does not wait for the one before, so a run's samples overlap in the processor.
    static constexpr int runLength = 32;
    static_assert (runLength <= PreampTransformer::maxRun);

    template <int law, SimdPath path> void enterRun (double x, int i) noexcept;
    template <int law, typename Value, int step> void shapeRun (int i) noexcept;
    template <typename Value> void raisePeak (size_t stage, Value level) noexcept;
    template <int law> void settleStress() noexcept;
    template <int law, SimdPath path> double leaveRun (int i) noexcept;

    /** Some of the engines' transformers over their runs (from the given offsets in the run
        buffers), all side by side. */
    template <size_t channels, size_t irons>
    static void runIron (const std::array<PreampEngine*, channels>& engines,
                         const std::array<PreampTransformer PreampEngine::*, irons>& which,
                         const std::array<int, irons>& bases, int count) noexcept;

    template <int law, size_t channels, SimdPath path>
    static void runLaw (const std::array<PreampEngine*, channels>& engines,
                        const std::array<double*, channels>& samples, int numSamples) noexcept;

    template <size_t channels, SimdPath path>
    static void dispatch (int law, const std::array<PreampEngine*, channels>& engines,
                          const std::array<double*, channels>& samples, int numSamples) noexcept;

    static void blockAvx2 (PreampEngine& engine, double* samples, int numSamples) noexcept;
    static void pairAvx2 (PreampEngine& first, PreampEngine& second, double* firstSamples, double* secondSamples,
                          int numSamples) noexcept;

    void configureClassA (const PreampConfig& config) noexcept;

    PreampConfig configuration {};
    double sampleRate = 96000.0;
    double sourceScale = 1.0;
    double impedance = 1.0;
    double effectiveGainDb = 0.0;
    double ironShape = 1.0;
    double inputScale = 1.0;
    double outputScale = 1.0;
    double t0 = 1.0, t1 = 1.0, t2 = 1.0, t3 = 1.0;
    bool right = false;
    SimdPath simdPath = SimdPath::baseline;

    double stageAPositive = 8.0, stageANegative = -6.4;
    double stageBPositive = 8.0, stageBNegative = -6.4;
    double stageCPositive = 26.0, stageCNegative = -24.0;
    double stageAEven = 0.00015;
    double stageBKnee = 4.0;
    bool stageBKneeFour = true;   // the fixed-knee clipper serves stage B
    double stageBEven = 0.00015;

    double opAmpPositive = 16.0, opAmpNegative = -16.0;
    double slewRate = 3.9;   // V/us
    double slewState = 0.0;
    double opAmpEven = 0.00006;

    const LadderTables* ladders;
    double valveScale = 1.0;
    double valvePositive = 165.0, valveNegative = -135.0;
    double valveEven = 0.0006;
    PreampBiquad valveHighPass, valveLowPass1, valveLowPass2;

    double tapeDriveCeiling = 2.1;
    double tapeClipCeiling = 7.8;
    PreampBiquad tapeFilter1, tapeFilter2, tapeFilter3;

    // 0 law-0 gain; 1 law-1 input gain; 2 law-1 inter-stage gain; 3 law-1 stage drive;
    // 4 law-1 second-stage gain; 5 law-3 ladder position; 6 law-3 pre-ladder gain;
    // 7 law-3 post-filter gain; 8 law-2 gain; 9 law-4 gain
    std::array<PreampSmoother, 10> smoothers {};
    PreampSmoother calSmoother {};

    double stress = 0.0;

    // Per-sample values handed from one step of a run to the next, for two runs in turn.
    using RunValues = std::array<double, 2 * runLength>;
    RunValues runLevel {}, runFirst {}, runSecond {}, runThird {}, runFourth {}, runFifth {};
    std::array<double, 3> runPeaks {};   // largest clip-stage levels of the run, per stage
};
} // namespace jx::pre
