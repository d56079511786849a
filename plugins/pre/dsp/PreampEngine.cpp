// The shaping steps take four samples at once (DoubleQuad) only inside the AVX2 loops, where
// every step is inlined: the plain build's note on the AVX calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "PreampEngine.h"
#include "shell/dsp/UnitScatter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

// Inlined into both builds of the loops that call it.
#define JX_PREAMP_INLINE [[gnu::always_inline]] inline
// A lambda is a function of its own, built for the plain instruction set unless inlined.
#define JX_PREAMP_LAMBDA __attribute__ ((always_inline))

namespace jx::pre
{
namespace
{
// Full scale in the circuit's volts.
constexpr double voltsPerUnit = 8.705505632961241;
constexpr double micScale = 0.0031622776601683794;   // 10^-2.5
constexpr double sqrtOnePointTwo = 1.0954451150103324;

double dbToGain (double db) noexcept { return std::pow (10.0, db / 20.0); }

// Before the shared tables are reached, law 3 reads silence.
const LadderTables silentLadders {};

// The shaping step runs on single samples and on samples side by side (two, or four in the
// AVX2 loops): these give each form the same arithmetic under one name.
template <typename Value, typename Values>
[[gnu::always_inline]] inline Value load (const Values& values, int i) noexcept
{
    // A single double is indexed directly. The lane forms copy their neighbours with memcpy, which
    // asks for no lane alignment, but i plus the lane count must stay within the buffer.
    if constexpr (std::is_same_v<Value, double>)
    {
        return values[(size_t) i];
    }
    else
    {
        Value v;
        std::memcpy (&v, values.data() + i, sizeof (v));
        return v;
    }
}

template <typename Values, typename Value>
[[gnu::always_inline]] inline void store (Values& values, int i, const Value& v) noexcept
{
    std::memcpy (values.data() + i, &v, sizeof (v));
}

double exp2Of (double x) noexcept { return fastExp2 (x); }

template <Lanes Value>
[[gnu::always_inline]] inline Value exp2Of (Value x) noexcept { return fastExp2Lanes (x); }

double tanhOf (double x) noexcept { return std::tanh (x); }

template <Lanes Value>
[[gnu::always_inline]] inline Value tanhOf (Value x) noexcept
{
    // Goes lane by lane through std::tanh rather than a vector approximation, so a sample gets the
    // same value whether it is shaped alone or beside others.
    for (int k = 0; k < (int) (sizeof (Value) / sizeof (double)); ++k)
        x[k] = std::tanh (x[k]);

    return x;
}
} // namespace

// Points the ladders at the silent tables, so that the tube law has something to read if it runs
// before prepare.
PreampEngine::PreampEngine() noexcept : ladders (&silentLadders) {}

void PreampEngine::prepare (double rate, bool isRight, const PreampConfig& config)
{
    right = isRight;
    sampleRate = rate;
    ladders = &tubeLadders();
    simdPath = widestSimdPath();

    // One-pole coefficient for a 20 ms time constant: at 96 kHz, 1000 / (96000 * 20) is about
    // 0.00052, and so is the coefficient. The operating level below glides slower, over 50 ms.
    const double glide = 1.0 - std::exp (-1000.0 / (rate * 20.0));

    for (auto& s : smoothers)
        s.coefficient = glide;

    calSmoother.coefficient = 1.0 - std::exp (-1000.0 / (rate * 50.0));
    calSmoother.current = calSmoother.target = 1.0;

    inputTransformer.prepare (rate, 5.0, 3.0, 0.0);
    outputTransformer.prepare (rate, 6.0, 0.28, 12.0);
    opAmpTransformer.prepare (rate, 5.0, 0.75, 0.0);
    valveTransformer.prepare (rate, 22.0, 3.5, 0.0);

    // The sections need their rate before they are designed. inputLowPass gets only its rate here;
    // its corner depends on impedance and t3, so configureClassA designs it.
    for (auto* section : { &inputLowPass, &valveHighPass, &valveLowPass1, &valveLowPass2,
                           &tapeFilter1, &tapeFilter2, &tapeFilter3 })
        section->sampleRate = rate;

    valveHighPass.design (40.0, 0.71, true);
    valveLowPass1.design (15000.0, 0.6, false);
    valveLowPass2.design (17000.0, 0.6, false);
    tapeFilter1.design (22.0, 0.71, true);
    tapeFilter2.design (4.0, 0.71, true);
    tapeFilter3.design (32000.0, 0.65, false);

    configure (configuration, true);
    reset();
    // reset leaves the glides alone, so it takes the snap as well as the reset to start from rest.
    configure (config, true);
    reset();
}

// Turns the controls into glide targets and circuit constants. Gains and operating level go
// through the smoothers, while ceilings, scales and curve shapes are written directly. Only the
// chosen law's smoothers get new targets; the others keep their old ones.
void PreampEngine::configure (const PreampConfig& config, bool snap) noexcept
{
    configuration = config;

    double c = std::clamp (config.iron, 0.5, 2.0);
    // Up to 1 the iron amount is used as it is. Above 1 a cubic term is added, which starts with
    // zero slope, so there is no kink at 1: 1.5 gives 1.5 + 4 * 0.125 = 2, and 2 gives 6.
    if (c > 1.0)
        c += 4.0 * (c - 1.0) * (c - 1.0) * (c - 1.0);
    ironShape = c;

    const int u = std::clamp (config.unit, 1, 8);
    const auto own = unitTolerances (u);
    const double p = std::clamp (config.pair, 0.0, 1.0);
    auto factors = own;

    // Only the right channel drifts toward its partner unit.
    if (right && p > 0.0)
    {
        const auto partner = unitTolerances (partnerUnit (u));

        // Interpolates by ratio, so halfway lands on the geometric mean: 1.0 and 1.21 at p = 0.5
        // give 1.1. At full drift the partner's factors are copied, which avoids rounding in pow.
        for (size_t i = 0; i < factors.size(); ++i)
            factors[i] = p >= 1.0 ? partner[i] : own[i] * std::pow (partner[i] / own[i], p);
    }

    // t0 scales the level into the circuit and is divided out again in leaveRun. t1 scales the
    // clip ceilings, t2 the transformers and t3 the corner of the class A input low-pass.
    t0 = factors[0];
    t1 = factors[1];
    t2 = factors[2];
    t3 = factors[3];

    // A higher operating level drives the circuit harder without changing the small-signal gain,
    // since leaveRun divides by it. The lower bound of 1 also keeps that divisor away from zero.
    calSmoother.target = std::clamp (config.cal, 1.0, 3.0);
    // Both scales return to 1 before the switch, because only some laws set them and a change of
    // law must not inherit the previous one's values.
    outputScale = 1.0;
    inputScale = 1.0;

    const bool mic = config.source == 0;
    const double rail = std::clamp (config.rail, 0.0, 1.2);

    switch (config.law)
    {
        case precision:
            effectiveGainDb = std::clamp (config.gain, -25.0, 80.0);
            smoothers[0].target = dbToGain (effectiveGainDb);
            sourceScale = 1.0;
            break;

        case classA:
            configureClassA (config);
            break;

        case opAmp:
        {
            sourceScale = mic ? micScale : 1.0;
            const double g = mic ? std::clamp (config.gain, 34.0, 69.0) : std::clamp (config.gain, 14.0, 45.0);
            inputScale = std::pow (10.0, -0.7);
            effectiveGainDb = mic ? g - 64.0 : g - 14.0;
            // Leaves out the gain applied elsewhere: the factor 8 in enterRun (18.06 dB) and the
            // factor 3 in shapeRun (9.54 dB). At line level with g = 14 the smoother holds -13.6
            // dB, the two factors bring it to 14 dB, and the input scale of -14 dB makes the net
            // gain 0 dB.
            smoothers[8].target = dbToGain (g - 18.06 - 9.54);
            slewRate = 3.9;
            opAmpEven = 0.00004;
            // At nominal rail the factor is t1 alone. A rail of 0 still leaves 0.8 of the ceiling,
            // so 12 V instead of 15 V when t1 is 1, and a ceiling never reaches zero through the
            // rail.
            const double k = (0.2 * rail + 0.8) * t1;
            opAmpPositive = 15.0 * k;
            opAmpNegative = -15.0 * k;
            opAmpTransformer.scale = std::clamp (t2 * ironShape, 0.05, 8.0);
            break;
        }

        case tube:
        {
            sourceScale = mic ? micScale : 1.0;
            // Gain moves in 6 dB switch positions from 0 to 11: 40 dB gives n = 5. The position
            // also selects the ladder table, and its smoother glides through the fractions in
            // between.
            const double n = std::round (std::clamp ((config.gain - 10.0) / 6.0, 0.0, 11.0));
            inputScale = std::pow (10.0, 1.3);
            const double b = mic ? 0.0 : -36.0;
            effectiveGainDb = 6.0 * n + 10.0 + b + 26.0 - (mic ? 50.0 : 0.0);
            // The gain is split around the ladder tables, which count as unity here. At line level
            // with n = 5 the total is 4 dB: -48 dB before the tables and 71.08 dB after them, of
            // which the factor 1/9 in shapeRun takes back 19.08 dB. Changing that factor means
            // changing the logarithm below.
            const double pre = b - 2.0 * (11.0 - n);
            smoothers[6].target = dbToGain (pre);
            smoothers[5].target = n;
            smoothers[7].target = dbToGain ((6.0 * n + 10.0 + b) - pre - 20.0 * std::log10 (1.0 / 9.0));
            valveScale = 1.0;
            valveEven = 0.00001;
            const double k = (0.45 * rail + 0.55) * t1;
            valvePositive = 230.0 * k;
            valveNegative = -216.0 * k;
            valveTransformer.scale = std::clamp (t2 * ironShape, 0.05, 8.0);
            break;
        }

        case porta:
        {
            sourceScale = micScale;
            const double g = std::clamp (config.gain, 0.0, 50.0);
            // This law works at mic level whatever the source says, and the output scale undoes
            // it, so the net gain is just g.
            outputScale = 1.0 / micScale;
            effectiveGainDb = g;
            // The tape drive in shapeRun multiplies by 10 before its tanh, which is the 20 dB
            // taken off here.
            smoothers[9].target = dbToGain (g - 20.0);
            const double k = (0.3 * rail + 0.7) * t1;
            tapeDriveCeiling = 2.1 * k;
            tapeClipCeiling = std::pow (10.0, 0.85) * sqrtOnePointTwo * k;
            break;
        }

        default:
            break;   // an unknown law is silent
    }

    if (config.law != classA)
        impedance = 1.0;

    if (snap)
    {
        // Lands all the smoothers, including those of the laws not in use, on their latest
        // targets.
        for (auto& s : smoothers)
            s.snap();

        calSmoother.snap();
    }
}

// Spreads one switched gain over the input, three clipping stages and the gains between them, so
// that the parts add up to h at 1200 ohms and the gain setting decides which stage clips first.
// The stage drive l and the extra second-stage gain m are added in one place and subtracted in
// another.
void PreampEngine::configureClassA (const PreampConfig& config) noexcept
{
    const bool mic = config.source == 0;
    sourceScale = mic ? micScale : 1.0;
    const double lo = mic ? 20.0 : -25.0;
    const double hi = mic ? 80.0 : 20.0;
    const double g = std::clamp (config.gain, lo, hi);
    // A mic gain of 47 dB gives (47 - 20) / 5 = 5.4, so n = 5 and h = 45 dB. A setting halfway
    // between two positions goes to the upper one.
    const double n = std::round ((g - lo) / 5.0);   // 5 dB switch positions
    const double h = 5.0 * n + lo;

    impedance = config.lowImpedance ? 4.0 : 2.0;
    effectiveGainDb = h + (config.lowImpedance ? 6.0 : 0.0) - (mic ? 50.0 : 0.0);

    double l = 0.0, m = 0.0;

    if (mic)
    {
        // The first stage's drive rises with the switch up to position 6, which is 50 dB. Beyond
        // that the gain comes from the input, and from 60 dB on also from the second stage.
        l = std::min (n, 6.0);
        m = h >= 70.0 ? 9.0 : (h >= 60.0 ? 4.5 : 0.0);
    }
    else
    {
        l = std::max ((h + 10.0) / 10.0, 0.0);
    }

    // Takes off the later gains in advance. For h = 45, l = 5 and m = 0 this is -32 dB; then the
    // first stage adds 43, the inter-stage gain -6, the second-stage gain 14, the last stage 20
    // and the impedance factor of 2 another 6, which makes 45 dB again.
    smoothers[1].target = dbToGain (h - 5.0 * l - m - 52.0);
    smoothers[2].target = std::pow (10.0, -0.3);
    smoothers[3].target = l;
    smoothers[4].target = dbToGain (m + 14.0);

    // The even-order amount moves against t1: a unit with higher ceilings gets a little less of
    // it.
    stageAEven = (2.0 - t1) * 0.00008;
    stageBEven = std::pow (10.0, m / 10.0) * stageAEven;
    // The knee softens as m rises: 4, 3.325 or 2.65. At 4 shapeRun takes the fixed-knee clipper
    // instead, so this constant and the template argument there have to change together.
    stageBKnee = 4.0 - 0.15 * m;
    stageBKneeFour = m < 1.0;   // m is 0, 4.5 or 9

    const double rail = std::clamp (config.rail, 0.0, 1.2);
    const double k = (0.45 * rail + 0.55) * t1;
    stageAPositive = stageBPositive = 8.0 * k;
    stageANegative = stageBNegative = -6.4 * k;
    stageCPositive = std::pow (10.0, 1.4) * sqrtOnePointTwo * k;
    stageCNegative = -std::pow (10.0, 1.325) * sqrtOnePointTwo * k;

    inputTransformer.scale = std::clamp (t2 * ironShape * (config.lowImpedance ? 1.4 : 1.0), 0.05, 8.0);
    outputTransformer.scale = std::clamp (t2 * ironShape, 0.05, 8.0);

    inputLowPass.design ((config.lowImpedance ? 28000.0 : 40000.0) * t3, config.lowImpedance ? 1.25 : 0.85, false);
    inputScale = 1.0;
}

// The run buffers need no clearing, because each run writes its entries before it uses them.
void PreampEngine::reset() noexcept
{
    inputTransformer.reset();
    outputTransformer.reset();
    opAmpTransformer.reset();
    valveTransformer.reset();

    for (auto* section : { &inputLowPass, &valveHighPass, &valveLowPass1, &valveLowPass2,
                           &tapeFilter1, &tapeFilter2, &tapeFilter3 })
        section->reset();

    slewState = 0.0;
    stress = 0.0;
}

// A block of one sample, so both entry points share the same code and state.
double PreampEngine::processSample (double x) noexcept
{
    processBlock (&x, 1);
    return x;
}

void PreampEngine::setSimdPath (SimdPath path) noexcept
{
    // A path the processor cannot run falls back to the baseline, which keeps the AVX2 loops from
    // being entered there.
    simdPath = runsSimdPath (path) ? path : SimdPath::baseline;
}

void PreampEngine::processBlock (double* samples, int numSamples) noexcept
{
    if (simdPath == SimdPath::avx2)
        blockAvx2 (*this, samples, numSamples);
    else
        dispatch<1, SimdPath::baseline> (configuration.law, { this }, { samples }, numSamples);
}

void PreampEngine::processPair (PreampEngine& first, PreampEngine& second, double* firstSamples,
                                double* secondSamples, int numSamples) noexcept
{
    // The loops are built for one law at a time, so engines with different laws run one after the
    // other. With the same law, the first engine's instruction path serves both.
    if (first.configuration.law != second.configuration.law)
    {
        first.processBlock (firstSamples, numSamples);
        second.processBlock (secondSamples, numSamples);
        return;
    }

    if (first.simdPath == SimdPath::avx2)
        pairAvx2 (first, second, firstSamples, secondSamples, numSamples);
    else
        dispatch<2, SimdPath::baseline> (first.configuration.law, { &first, &second }, { firstSamples, secondSamples },
                                         numSamples);
}

// Turns the law from a runtime value into a template argument once per block, so the sample loops
// hold no branch on it.
template <size_t channels, SimdPath path>
JX_PREAMP_INLINE void PreampEngine::dispatch (int law, const std::array<PreampEngine*, channels>& engines,
                             const std::array<double*, channels>& samples, int numSamples) noexcept
{
    switch (law)
    {
        case precision: runLaw<precision, channels, path> (engines, samples, numSamples); break;
        case classA:    runLaw<classA, channels, path> (engines, samples, numSamples); break;
        case opAmp:     runLaw<opAmp, channels, path> (engines, samples, numSamples); break;
        case tube:      runLaw<tube, channels, path> (engines, samples, numSamples); break;
        case porta:     runLaw<porta, channels, path> (engines, samples, numSamples); break;
        default:        runLaw<-1, channels, path> (engines, samples, numSamples); break;   // an unknown law is silent
    }
}

// Takes the block in runs of up to 32 samples. A run is entered into one half of the run buffers,
// shaped, passed through the output iron where the law has one, and written back over its input.
// Smoothers, slew and filters advance in sample order within enter and leave; only the shaping may
// group samples.
template <int law, size_t channels, SimdPath path>
JX_PREAMP_INLINE void PreampEngine::runLaw (const std::array<PreampEngine*, channels>& engines,
                           const std::array<double*, channels>& samples, int numSamples) noexcept
{
    const auto enter = [&] (int start, int count, int base) JX_PREAMP_LAMBDA
    {
        for (int i = 0; i < count; ++i)
            for (size_t c = 0; c < channels; ++c)
                engines[c]->template enterRun<law, path> (samples[c][start + i], base + i);
    };

    // Each step of the shaping runs over the whole run before the next: one sample's steps
    // form a long chain, and shorter loops let the processor overlap more samples' chains.
    const auto shapeStep = [&]<int step> (int count, int base) JX_PREAMP_LAMBDA
    {
        // Fours first, then pairs, then a single: a run of 31 takes 28, 2 and 1. The bounds keep a
        // group from reaching past the run, where the other half may already hold the next run's
        // values.
        int i = 0;

        if constexpr (path == SimdPath::avx2)
            for (; i + 3 < count; i += 4)
                for (size_t c = 0; c < channels; ++c)
                    engines[c]->template shapeRun<law, DoubleQuad, step> (base + i);

        for (; i + 1 < count; i += 2)
            for (size_t c = 0; c < channels; ++c)
                engines[c]->template shapeRun<law, DoublePair, step> (base + i);

        for (; i < count; ++i)
            for (size_t c = 0; c < channels; ++c)
                engines[c]->template shapeRun<law, double, step> (base + i);
    };

    const auto shape = [&] (int count, int base) JX_PREAMP_LAMBDA
    {
        // Class A needs its four steps in this order, as each reads what the one before stored in
        // the run buffers. The other laws finish in step 0.
        shapeStep.template operator()<0> (count, base);

        if constexpr (law == classA)
        {
            shapeStep.template operator()<1> (count, base);
            shapeStep.template operator()<2> (count, base);
            shapeStep.template operator()<3> (count, base);
        }

        for (size_t c = 0; c < channels; ++c)
            engines[c]->template settleStress<law>();
    };

    const auto leave = [&] (int start, int count, int base) JX_PREAMP_LAMBDA
    {
        for (int i = 0; i < count; ++i)
            for (size_t c = 0; c < channels; ++c)
                samples[c][start + i] = engines[c]->template leaveRun<law, path> (base + i);
    };

    // Runs alternate between the two halves of the run buffers: with two irons in the law, the
    // next run's front is entered early, so that its input iron steps side by side with this
    // run's output iron (each core's step waits on its last, so more chains at once go faster).
    int start = 0, base = 0;
    int count = std::min (runLength, numSamples);

    if (count <= 0)
        return;

    enter (start, count, base);

    // The first run has no earlier output iron to share a call with, so its input iron runs alone.
    if constexpr (law == classA)
        runIron<channels, 1> (engines, { &PreampEngine::inputTransformer }, { base }, count);

    for (;;)
    {
        shape (count, base);

        const int nextStart = start + count;
        // A block of 70 samples gives runs of 32, 32 and 6, at offsets 0, 32 and 0 in the run
        // buffers. After the last one nextCount is 0 and the loop ends.
        const int nextCount = std::min (runLength, numSamples - nextStart);
        const int nextBase = runLength - base;

        if constexpr (law == classA)
        {
            // Entering early is possible because leave writes only the current run's samples, so
            // the next run's input is still untouched in the block.
            if (nextCount > 0)
                enter (nextStart, nextCount, nextBase);

            // One call steps all its transformers over the same count, so the two irons can share
            // it only when the runs are equally long. With 70 samples the second and third runs
            // differ, and their irons go separately.
            if (nextCount == count)
            {
                runIron<channels, 2> (engines, { &PreampEngine::outputTransformer, &PreampEngine::inputTransformer },
                                      { base, nextBase }, count);
            }
            else
            {
                runIron<channels, 1> (engines, { &PreampEngine::outputTransformer }, { base }, count);

                if (nextCount > 0)
                    runIron<channels, 1> (engines, { &PreampEngine::inputTransformer }, { nextBase }, nextCount);
            }
        }
        else
        {
            if constexpr (law == opAmp)
                runIron<channels, 1> (engines, { &PreampEngine::opAmpTransformer }, { base }, count);
            else if constexpr (law == tube)
                runIron<channels, 1> (engines, { &PreampEngine::valveTransformer }, { base }, count);

            if (nextCount > 0)
                enter (nextStart, nextCount, nextBase);
        }

        leave (start, count, base);

        if (nextCount <= 0)
            return;

        start = nextStart;
        count = nextCount;
        base = nextBase;
    }
}

template <size_t channels, size_t irons>
JX_PREAMP_INLINE void PreampEngine::runIron (const std::array<PreampEngine*, channels>& engines,
                                            const std::array<PreampTransformer PreampEngine::*, irons>& which,
                                            const std::array<int, irons>& bases, int count) noexcept
{
    // Lists the transformers iron by iron, with the channels inside: for two of each, output first
    // and second, then input first and second. They work in place on runFirst, so that buffer has
    // to hold the signal at this point.
    std::array<PreampTransformer*, channels * irons> transformers;
    std::array<double*, channels * irons> samples;

    for (size_t t = 0; t < irons; ++t)
    {
        for (size_t c = 0; c < channels; ++c)
        {
            transformers[t * channels + c] = &(engines[c]->*which[t]);
            samples[t * channels + c] = engines[c]->runFirst.data() + bases[t];
        }
    }

    PreampTransformer::processRun (transformers, samples, count);
}

template <int law, SimdPath path>
JX_PREAMP_INLINE void PreampEngine::enterRun (double x, int i) noexcept
{
    // The level is stored with the sample, since leaveRun must divide by the very value used here
    // even while the operating level is gliding.
    const double k = calSmoother.next() * t0;
    const double v = x * voltsPerUnit * sourceScale * inputScale * k;
    runLevel[(size_t) i] = k;

    if constexpr (law == precision)
    {
        runFirst[(size_t) i] = smoothers[0].next() * v;
    }
    else if constexpr (law == classA)
    {
        double u = smoothers[1].next() * impedance * v;
        runFirst[(size_t) i] = inputLowPass.process (u);   // the input iron follows over the whole run
        // The glides advance here, one step per sample, and are kept for shapeRun, which has no
        // state of its own to carry from sample to sample and can therefore take several at once.
        runSecond[(size_t) i] = smoothers[3].next();
        runThird[(size_t) i] = smoothers[2].next();
        runFourth[(size_t) i] = smoothers[4].next();
    }
    else if constexpr (law == opAmp)
    {
        const double u = 8.0 * smoothers[8].next() * v;
        // The largest change per sample in volts: 3.9 V/us at 96 kHz allows 40.625 V. The output
        // follows the input within that step and lags behind a faster one.
        const double m = slewRate * 1000000.0 / sampleRate;
        slewState = std::clamp (u, slewState - m, slewState + m);
        runFirst[(size_t) i] = slewState;
    }
    else if constexpr (law == tube)
    {
        const double g = smoothers[6].next();
        const double q = std::clamp (smoothers[5].next(), 0.0, 11.0);
        const double u = g * v * valveScale;
        // Stops at 10 so that the table above it still exists. At q = 11 the fraction becomes 1,
        // which gives table 11; at q = 4.25 the result is three quarters of table 4 and one
        // quarter of table 5.
        const int position = std::min ((int) q, 10);

        const auto& tables = *ladders;
        const double lower = lookupLadder (tables[(size_t) position], u);
        const double upper = lookupLadder (tables[(size_t) position + 1], u);
        const double y = (lower + (upper - lower) * (q - position)) / valveScale;

        runFirst[(size_t) i] = valveLowPass2.process (valveLowPass1.process (valveHighPass.process (y)));
        runSecond[(size_t) i] = smoothers[7].next();
    }
    else if constexpr (law == porta)
    {
        runFirst[(size_t) i] = v;
        runSecond[(size_t) i] = smoothers[9].next();
    }
}

template <typename Value>
JX_PREAMP_INLINE void PreampEngine::raisePeak (size_t stage, Value level) noexcept
{
    auto& peak = runPeaks[stage];

    if constexpr (std::is_same_v<Value, double>)
    {
        peak = std::max (peak, level);
    }
    else
    {
        for (int k = 0; k < (int) (sizeof (Value) / sizeof (double)); ++k)
            peak = std::max (peak, level[k]);
    }
}

template <int law>
JX_PREAMP_INLINE void PreampEngine::settleStress() noexcept
{
    // Over a positive ceiling the largest level gives the largest ratio, so one division per
    // stage and run gives what one per sample would.
    const auto settle = [this] (size_t stage, double ceiling)
    {
        // Keeps the largest ratio until clearStressPeak or reset. The run's peak returns to zero
        // so that the next run is measured afresh.
        stress = std::max (stress, runPeaks[stage] / ceiling);
        runPeaks[stage] = 0.0;
    };

    if constexpr (law == classA)
    {
        settle (0, stageAPositive);
        settle (1, stageBPositive);
        settle (2, stageCPositive);
    }
    else if constexpr (law == opAmp)
    {
        settle (0, opAmpPositive);
    }
    else if constexpr (law == tube)
    {
        settle (0, valvePositive);
    }
    else if constexpr (law == porta)
    {
        // The tanh output is already a fraction of the drive ceiling, so its divisor is 1.
        settle (0, 1.0);
        settle (1, tapeClipCeiling);
    }
}

template <int law, typename Value, int step>
JX_PREAMP_INLINE void PreampEngine::shapeRun (int i) noexcept
{
    if constexpr (law == classA && step == 0)
    {
        // The first stage's clipper in its two halves, the level kept for the next step.
        const Value t = load<Value> (runFirst, i);
        const Value d = load<Value> (runSecond, i);

        // The constant is log2(10) / 20, which turns decibels into a power of two. A drive of 6
        // gives 48 dB, a factor of about 251.
        const Value g1 = exp2Of ((5.0 * d + 18.0) * 0.16609640474436813);   // 10^((5d + 18) / 20)
        const Value x = g1 * t;
        store (runFirst, i, x);
        store (runFifth, i, softClipLevel (x, uniform<Value> (stageAPositive), uniform<Value> (stageANegative),
                                           5.0 - 0.3 * d));
    }
    else if constexpr (law == classA && step == 1)
    {
        const Value d = load<Value> (runSecond, i);
        // The knee must be the same expression as in step 0, since the stored level was worked out
        // with it.
        const Value a = softClipFinish (load<Value> (runFirst, i), load<Value> (runFifth, i), 5.0 - 0.3 * d,
                                        (0.8 * d + 1.0) * stageAEven);
        raisePeak (0, magnitudeOf (a));
        // runThird changes meaning here, from the inter-stage gain to the second stage's drive, so
        // this step may run only once per run.
        store (runThird, i, load<Value> (runThird, i) * a * load<Value> (runFourth, i));   // the second stage's drive
    }
    else if constexpr (law == classA && step == 2)
    {
        const Value drive = load<Value> (runThird, i);
        const Value b = stageBKneeFour
                          ? softClipFixed<8> (drive, uniform<Value> (stageBPositive), uniform<Value> (stageBNegative),
                                              uniform<Value> (stageBEven))
                          : softClip (drive, uniform<Value> (stageBPositive), uniform<Value> (stageBNegative),
                                      uniform<Value> (stageBKnee), uniform<Value> (stageBEven));
        raisePeak (1, magnitudeOf (b));
        store (runThird, i, b);
    }
    else if constexpr (law == classA)
    {
        const Value s = softClipFixed<14> (10.0 * load<Value> (runThird, i), uniform<Value> (stageCPositive),
                                           uniform<Value> (stageCNegative), uniform<Value> (0.055 * stageAEven));
        raisePeak (2, magnitudeOf (s));
        store (runFirst, i, s);
    }
    else if constexpr (law == opAmp)
    {
        const Value s = softClipFixed<20> (load<Value> (runFirst, i), uniform<Value> (opAmpPositive),
                                           uniform<Value> (opAmpNegative), uniform<Value> (opAmpEven));
        raisePeak (0, magnitudeOf (s));
        store (runFirst, i, 3.0 * s);
    }
    else if constexpr (law == tube)
    {
        const Value z = load<Value> (runFirst, i) * load<Value> (runSecond, i);
        const Value s = softClipFixed<13> (z, uniform<Value> (valvePositive), uniform<Value> (valveNegative),
                                           uniform<Value> (valveEven));
        raisePeak (0, magnitudeOf (s));
        store (runFirst, i, s * 0.1111111111111111);
    }
    else if constexpr (law == porta)
    {
        // For small signals tanh is close to its argument, so multiplying by the ceiling again
        // below leaves a plain gain of 10; large ones level off at the ceiling.
        const Value e = tanhOf (10.0 * load<Value> (runFirst, i) / tapeDriveCeiling);
        raisePeak (0, magnitudeOf (e));
        const Value l = softClipFixed<18> (load<Value> (runSecond, i) * e * tapeDriveCeiling, uniform<Value> (tapeClipCeiling),
                                           uniform<Value> (-tapeClipCeiling), uniform<Value> (0.0));
        raisePeak (1, magnitudeOf (l));
        store (runFirst, i, l);
    }
}

template <int law, SimdPath path>
JX_PREAMP_INLINE double PreampEngine::leaveRun (int i) noexcept
{
    double c = runFirst[(size_t) i];

    // The laws with output iron ran it over the whole run already.
    if constexpr (law == porta)
        c = tapeFilter3.process (tapeFilter2.process (tapeFilter1.process (c)));
    else if constexpr (law < precision || law > porta)
        c = 0.0;   // an unknown law is silent

    // Undoes the volts and the level from enterRun, so that t0 and the operating level change how
    // hard the circuit is driven and not its small-signal gain.
    return c * outputScale / (runLevel[(size_t) i] * voltsPerUnit);
}

// The same loops built for AVX2: without FMA every operation rounds as in the plain build, and
// the wider encoding leaves fewer register copies and blends. They come after every step they
// inline: defined earlier, the compiler leaves the plain loops as calls.
#if JX_SIMD_AVX2
 #define JX_PREAMP_AVX2 [[gnu::target ("avx2")]]
#else
 #define JX_PREAMP_AVX2
#endif

// Entered only when simdPath is avx2. The loops are inlined into this function and so take on its
// instruction set; a step left as a call would be built for the plain one.
JX_PREAMP_AVX2 void PreampEngine::blockAvx2 (PreampEngine& engine, double* samples, int numSamples) noexcept
{
    dispatch<1, SimdPath::avx2> (engine.configuration.law, { &engine }, { samples }, numSamples);
}

JX_PREAMP_AVX2 void PreampEngine::pairAvx2 (PreampEngine& first, PreampEngine& second, double* firstSamples,
                                            double* secondSamples, int numSamples) noexcept
{
    dispatch<2, SimdPath::avx2> (first.configuration.law, { &first, &second }, { firstSamples, secondSamples },
                                 numSamples);
}

double PreampEngine::fluxDeviation() const noexcept
{
    switch (configuration.law)
    {
        // Class A has two irons, and the output one is reported.
        case classA: return outputTransformer.fluxDeviation();
        case opAmp:  return opAmpTransformer.fluxDeviation();
        case tube:   return valveTransformer.fluxDeviation();
        default:     return 0.0;
    }
}
} // namespace jx::pre
