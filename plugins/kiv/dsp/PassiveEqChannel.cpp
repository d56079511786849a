/*
 * Runs the equaliser circuit of one to four channels: program network, its valve stage at twice
 * the rate, mid network, its valve stage. The setters bring each control into range, store it in
 * its network or stage and rebuild a network's matrix only when something in it changed, at once
 * or, while rebuilds are deferred, in endChanges. On the audio side processGroup sorts channels
 * into lanes with equal switches and cuts the block into short runs, and processLanes takes each
 * run through the four stages as a pipeline. After each network step the inductor currents move
 * the magnetic cores, whose new inductances are tuned back into the network for the next sample.
 * prepare must come before any audio, since it builds the netlists and sets up the filters and
 * stages.
 */
#include "plugins/kiv/dsp/PassiveEqChannel.h"
#include "shell/dsp/AntiAliasLanes.h"
#include "shell/dsp/UnitScatter.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace jx::kiv
{
namespace
{
constexpr double programInputScale = 0.0645652819565863;   // 1 / programMakeUp
constexpr double programRange = 4.0;
constexpr double midRange = 2.0;
constexpr double programFieldFactor = 7.0;
constexpr double midFieldFactor = 9.0;
constexpr double supplyDepth = 0.4000000059604645;   // how much of the supply gain reaches the valves

// NaN needs its own case because std::clamp hands it through: it would reach the resistor values,
// and as it equals nothing, the setters' unchanged test would fail on every call.
double pot (double value) noexcept
{
    return std::isnan (value) ? 0.0 : std::clamp (value, 0.0, 1.0);
}

// True when a core's new inductance moved far enough to be written into its network.
inline bool takeInductance (CircuitNetwork& network, SaturatingInductor& core, double inductance) noexcept
{
    // The change is measured from the inductance last written, not from the last sample's, so a
    // slow drift adds up until it crosses the threshold. Written as a negation so that a NaN also
    // counts as not moved and stays out of the network.
    if (! (std::abs (inductance - core.inUse) > PassiveEqChannel::retuneThreshold * core.inUse))
        return false;
    core.inUse = inductance;
    network.inductors[(size_t) core.element].value = inductance;
    return true;
}

// Steps each core (of the network at the same index) with its inductor's current, two at a
// time where it can; moved[i] tells whether core i changed its network.
inline void stepCores (CircuitNetwork* const* networks, SaturatingInductor* const* cores, int count, bool* moved) noexcept
{
    // Reads the current left by the network's latest step, so every network has to be stepped for
    // this sample before its cores are.
    const auto current = [&] (int i) { return networks[i]->inductors[(size_t) cores[i]->element].current; };
    int i = 0;
#if JX_KIV_CORE_PAIRS
    for (; i + 1 < count; i += 2)
    {
        double inductance[2];
        stepInductorPair (*cores[i], *cores[i + 1], current (i), current (i + 1), inductance);
        moved[i] = takeInductance (*networks[i], *cores[i], inductance[0]);
        moved[i + 1] = takeInductance (*networks[i + 1], *cores[i + 1], inductance[1]);
    }
#endif
    // Takes what the pairs left over, or all cores where there are no pairs: three cores make one
    // pair and one single step.
    for (; i < count; ++i)
        moved[i] = takeInductance (*networks[i], *cores[i], cores[i]->step (current (i)));
}

#if JX_KIV_CORE_QUADS
// stepCores four at a time, then as stepCores (to the same bits); AVX2 processors only.
JX_KIV_AVX2 inline void stepCoresInQuads (CircuitNetwork* const* networks, SaturatingInductor* const* cores, int count, bool* moved) noexcept
{
    int i = 0;
    // Six cores (the mid networks of two channels) make one quad here and leave a pair to
    // stepCores; twelve make three quads; the two program cores of a stereo pair go straight to
    // stepCores.
    for (; i + 3 < count; i += 4)
    {
        double current[4], inductance[4];
        for (int k = 0; k < 4; ++k)
            current[k] = networks[i + k]->inductors[(size_t) cores[i + k]->element].current;
        stepInductorQuad (cores + i, current, inductance);
        for (int k = 0; k < 4; ++k)
            moved[i + k] = takeInductance (*networks[i + k], *cores[i + k], inductance[k]);
    }
    stepCores (networks + i, cores + i, count - i, moved + i);
}
#endif
} // namespace

// Asks for the shared tables up front. The Langevin table is built by the first call that needs
// it, which could otherwise be one on the audio thread. The valve tables are requested with the
// same kind, range and make-up that prepare gives the two stages.
PassiveEqChannel::PassiveEqChannel()
{
    (void) coreLangevinTables();
    (void) sharedValveTables (ValveOutput::pushPull, programRange, programMakeUp);
    (void) sharedValveTables (ValveOutput::singleEnded, midRange, midMakeUp);
}

// The order matters: the anti-alias stages come first because the transformers take their rate,
// and the networks get theirs before resetCircuit, whose updateValues copies it. buildNetlist
// leaves only provisional element values, which that same call replaces. The stored controls are
// not touched, so a new sample rate keeps the settings.
void PassiveEqChannel::prepare (double rate)
{
    simdPath = widestSimdPath();
    programAntiAlias.prepare (rate);
    midAntiAlias.prepare (rate);

    programNetwork.buildNetlist();
    programNetwork.rate = rate;
    midNetwork.buildNetlist();
    midNetwork.rate = rate;

    programStage.outputType = ValveOutput::pushPull;
    // The program network's output already carries programMakeUp when it gets here, so the stage
    // scales it back down on the way in. The mid stage below has 1.0 because its network's output
    // arrives without make-up.
    programStage.inputScale = programInputScale;
    programStage.range = programRange;
    programStage.prepare (programMakeUp);
    // Twice the rate, because the stage shapes two values for each input sample.
    programStage.setTransformer (2.0 * programAntiAlias.rate, programFieldFactor);

    midStage.outputType = ValveOutput::singleEnded;
    midStage.inputScale = 1.0;
    midStage.range = midRange;
    midStage.prepare (midMakeUp);
    midStage.setTransformer (2.0 * midAntiAlias.rate, midFieldFactor);

    resetCircuit();
}

void PassiveEqChannel::setSimdPath (SimdPath path) noexcept
{
    // runLanes picks the AVX2 build from this field alone, so a path the processor cannot run must
    // not be stored.
    simdPath = runsSimdPath (path) ? path : SimdPath::baseline;
}

// The cores are cleared before the rebuilds because updateValues takes each inductance from its
// core's slope: with the initial slope, (1 + chi0) times nominal / (1 + chi0) puts the nominal
// value into the matrix. Cleared afterwards, the matrix would still hold the saturated
// inductances.
void PassiveEqChannel::resetCircuit() noexcept
{
    programNetwork.inductor.clear();
    programNetwork.resetState();
    rebuildProgram();

    for (auto& c : midNetwork.cores)
        c.clear();
    midNetwork.resetState();
    rebuildMid();

    programAntiAlias.reset();
    midAntiAlias.reset();
    programStage.clearTransformer();
    midStage.clearTransformer();
}

// While rebuilds are deferred this only notes that one is due, and the network plays on with its
// old matrix although the new controls are already stored. Otherwise it clears the note and does
// the work: values first, then the matrix made from them.
void PassiveEqChannel::rebuildProgram() noexcept
{
    programPending = deferRebuilds;
    if (deferRebuilds)
        return;
    programNetwork.updateValues();
    programNetwork.rebuild();
}

void PassiveEqChannel::rebuildMid() noexcept
{
    midPending = deferRebuilds;
    if (deferRebuilds)
        return;
    midNetwork.updateValues();
    midNetwork.rebuild();
}

// The flag has to drop first, or the two calls would merely mark themselves pending again. However
// many setters ran in between, each network is rebuilt at most once.
void PassiveEqChannel::endChanges() noexcept
{
    deferRebuilds = false;
    if (programPending)
        rebuildProgram();
    if (midPending)
        rebuildMid();
}

namespace
{
// One anti-alias cascade of each lane, held lane by lane while a run is processed. Only for
// lanes whose cascades share their coefficients (they run at one rate), which load checks.
template <int lanes>
struct LaneCascade : AntiAliasLanes<lanes>
{
    using Base = AntiAliasLanes<lanes>;
    using Base::sections, Base::s1, Base::s2;
#if defined(__SSE2__) || defined(_M_X64)
    __m128d pairs[sections][5];   // each coefficient in both halves: b0, b1, b2, a1, a2
#endif

    // Copies the filter memories of all channels into lanes, or returns false before copying
    // anything when one coefficient differs. It only reads the channels, so after a refusal their
    // own cascades can carry on. A single lane has nothing to compare and always loads.
    template <typename Channel, typename Stage>
    bool load (Channel* const* ch, Stage Channel::*stage, AntiAliasCascade Stage::*which) noexcept
    {
        const auto& first = (ch[0]->*stage).*which;
        for (int c = 1; c < lanes; ++c)
        {
            const auto& other = (ch[c]->*stage).*which;
            for (int k = 0; k < sections; ++k)
            {
                const auto& a = first.sections[(size_t) k];
                const auto& b = other.sections[(size_t) k];
                if (a.b0 != b.b0 || a.b1 != b.b1 || a.b2 != b.b2 || a.a1 != b.a1 || a.a2 != b.a2)
                    return false;
            }
        }
        // The base keeps its own coefficients for Base::process, which serves odd lane counts and
        // builds without SSE2; the pairs below repeat them for the two-lane instructions.
        this->setCoefficients (first);
        for (int k = 0; k < sections; ++k)
        {
#if defined(__SSE2__) || defined(_M_X64)
            const auto& q = first.sections[(size_t) k];
            pairs[k][0] = _mm_set1_pd (q.b0);
            pairs[k][1] = _mm_set1_pd (q.b1);
            pairs[k][2] = _mm_set1_pd (q.b2);
            pairs[k][3] = _mm_set1_pd (q.a1);
            pairs[k][4] = _mm_set1_pd (q.a2);
#endif
            for (int c = 0; c < lanes; ++c)
            {
                s1[k][c] = ((ch[c]->*stage).*which).sections[(size_t) k].s1;
                s2[k][c] = ((ch[c]->*stage).*which).sections[(size_t) k].s2;
            }
        }
        return true;
    }

    // The counterpart of load, for use only after load returned true. Only the memories go back,
    // as a run leaves the coefficients alone.
    template <typename Channel, typename Stage>
    void store (Channel* const* ch, Stage Channel::*stage, AntiAliasCascade Stage::*which) const noexcept
    {
        for (int k = 0; k < sections; ++k)
            for (int c = 0; c < lanes; ++c)
            {
                ((ch[c]->*stage).*which).sections[(size_t) k].s1 = s1[k][c];
                ((ch[c]->*stage).*which).sections[(size_t) k].s2 = s2[k][c];
            }
    }

    void process (double* x) noexcept
    {
#if defined(__SSE2__) || defined(_M_X64)
        // Two lanes to an instruction; the same operations in the same order as the base's.
        if constexpr (lanes % 2 == 0)
        {
            for (int c = 0; c < lanes; c += 2)
            {
                __m128d in = _mm_loadu_pd (x + c);
                for (int k = 0; k < sections; ++k)
                {
                    const __m128d* q = pairs[k];
                    // Each section computes y = b0 x + s1, then s1 = b1 x - a1 y + s2 and s2 = b2
                    // x - a2 y. The new s1 needs the old s2, so both are worked out before either
                    // is stored. The output y is then the next section's input.
                    const __m128d y = _mm_add_pd (_mm_mul_pd (q[0], in), _mm_loadu_pd (&s1[k][c]));
                    const __m128d next1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (q[1], in), _mm_mul_pd (q[3], y)), _mm_loadu_pd (&s2[k][c]));
                    const __m128d next2 = _mm_sub_pd (_mm_mul_pd (q[2], in), _mm_mul_pd (q[4], y));
                    _mm_storeu_pd (&s1[k][c], next1);
                    _mm_storeu_pd (&s2[k][c], next2);
                    in = y;
                }
                _mm_storeu_pd (x + c, in);
            }
            return;
        }
#endif
        Base::process (x);
    }
};

// The lanes' 2x valve stage of one kind (program or mid) for a run: filters and constants are
// loaded once, then each sample goes through in turn, and the filter states go back at the end.
template <int lanes>
struct OversampledLanes
{
    using C = PassiveEqChannel;
    PassiveEqChannel* const* ch;
    ValveStage C::*stage;
    AntiAliasStage C::*aa;
    LaneCascade<lanes> up, down;
    bool together;
    ValveStage::Constants constants[lanes];

    // If up loads but down does not, together is false and up's copy is simply dropped: the
    // channels' own filters still hold their state and are run lane by lane instead.
    OversampledLanes (PassiveEqChannel* const* channels, ValveStage C::*s, AntiAliasStage C::*a) noexcept
        : ch (channels), stage (s), aa (a)
    {
        // The lanes' filters side by side when they share coefficients, so that one instruction
        // serves every lane; the arithmetic of each lane is that of AntiAliasCascade::process.
        together = up.load (ch, aa, &AntiAliasStage::up) && down.load (ch, aa, &AntiAliasStage::down);
        for (int c = 0; c < lanes; ++c)
            constants[c] = (ch[c]->*stage).constants();
    }

    // Must follow the last sample of a run. In the side-by-side case the channels' filters still
    // hold the memories from before the run, and the next run would start from those; lane by lane
    // they were updated in place.
    void finish() noexcept
    {
        if (together)
        {
            up.store (ch, aa, &AntiAliasStage::up);
            down.store (ch, aa, &AntiAliasStage::down);
        }
    }

    // The lanes' valve stages two at a time, their transformer cores side by side.
    void shapeLanes (double* x) noexcept
    {
        int c = 0;
        for (; c + 1 < lanes; c += 2)
            ValveStage::shapePair (ch[c]->*stage, ch[c + 1]->*stage, constants[c], constants[c + 1], x[c], x[c + 1]);
        for (; c < lanes; ++c)
            x[c] = (ch[c]->*stage).shape (x[c], constants[c]);
    }

    void upsample (double* u) noexcept
    {
        if (together)
            up.process (u);
        else
            for (int c = 0; c < lanes; ++c)
                u[c] = (ch[c]->*aa).up.process (u[c]);
    }

    // The filter has to run on both values of each pair, since its memory needs every sample at
    // the doubled rate; keep only says whether the result is wanted. The side-by-side path writes
    // it regardless, which changes nothing because the caller overwrites a discarded result with
    // zeros.
    void downsample (double* u, bool keep) noexcept
    {
        if (together)
            down.process (u);
        else
            for (int c = 0; c < lanes; ++c)
            {
                const double d = (ch[c]->*aa).down.process (u[c]);
                if (keep)
                    u[c] = d;
            }
    }

    // Zero-stuffing by two with gain two, shaping at twice the rate, keeping every second output.
    void process (double* v) noexcept
    {
        double u[lanes];
        // The gain of two makes up for the stuffed zero: an input of 0.3 goes in as 0.6 and then
        // 0, which average 0.3 again.
        for (int c = 0; c < lanes; ++c)
            u[c] = 2.0 * v[c];
        upsample (u);
        shapeLanes (u);
        downsample (u, false);
        for (int c = 0; c < lanes; ++c)
            u[c] = 0.0;
        upsample (u);
        shapeLanes (u);
        downsample (u, true);
        for (int c = 0; c < lanes; ++c)
            v[c] = u[c];
    }

    // process for two kinds at once (each on its own samples): the same arithmetic for each,
    // with the valve stages of both shaped side by side, so that their core steps overlap.
    template <bool quads>
    [[gnu::always_inline]] static void processTogether (OversampledLanes& first, double* v1, OversampledLanes& second, double* v2) noexcept
    {
        double u1[lanes], u2[lanes];
        ValveStage* stages[2 * lanes];
        const ValveStage::Constants* constants[2 * lanes];
        double* io[2 * lanes];
        for (int c = 0; c < lanes; ++c)
        {
            u1[c] = 2.0 * v1[c];
            u2[c] = 2.0 * v2[c];
            // The first kind fills places 0 to lanes - 1 and the second the places after it: with
            // two lanes, 0 and 1 are the program stages and 2 and 3 the mid stages. The io
            // pointers lead to u1 and u2, so both shaping passes work in place through the same
            // list.
            stages[c] = &(first.ch[c]->*first.stage);
            stages[lanes + c] = &(second.ch[c]->*second.stage);
            constants[c] = &first.constants[c];
            constants[lanes + c] = &second.constants[c];
            io[c] = &u1[c];
            io[lanes + c] = &u2[c];
        }
        const auto shapeAll = [&] {
#if JX_KIV_CORE_QUADS
            // The 2 * lanes stages make lanes / 2 quads or lanes pairs. One lane would give zero
            // quads and shape nothing, so the quad build is only for two or four lanes;
            // processGroup sends a single channel to the baseline.
            if constexpr (quads)
                ValveStage::shapeQuads<lanes / 2> (stages, constants, io);
            else
#endif
                ValveStage::shapePairs<lanes> (stages, constants, io);
        };
        first.upsample (u1);
        second.upsample (u2);
        shapeAll();
        first.downsample (u1, false);
        second.downsample (u2, false);
        for (int c = 0; c < lanes; ++c)
            u1[c] = u2[c] = 0.0;
        first.upsample (u1);
        second.upsample (u2);
        shapeAll();
        first.downsample (u1, true);
        second.downsample (u2, true);
        for (int c = 0; c < lanes; ++c)
        {
            v1[c] = u1[c];
            v2[c] = u2[c];
        }
    }
};

// A run of samples through each of `lanes` channels that share their switches: every channel
// gets exactly the arithmetic of processSample, sample by sample, only the order of independent
// work changes. The four stages (program network, its valve stage, mid network, its valve stage)
// run in one loop, each one sample behind the one before: their recurrences (network states,
// cores, filters, transformers) are independent of one another, so the processor overlaps them
// instead of waiting for each chain in turn.
template <int lanes, bool quads>
[[gnu::always_inline]] inline void processLanes (PassiveEqChannel* const* ch, double* const* io, int n) noexcept
{
    using C = PassiveEqChannel;
    // Channel 0 speaks for all lanes, so the caller must group only channels whose three switches
    // agree. They are read once and hold for the whole run.
    const bool programOn = ch[0]->programOn, midOn = ch[0]->midOn, colorOn = ch[0]->colorOn;
    constexpr int perNetwork = (int) MidEqNetwork {}.cores.size();

    double a[lanes];
    // Takes over only part of the supply gain's movement: a supply of 0.9 gives 1 + 0.4 * (0.9 -
    // 1), about 0.96. The valve input is divided by this and the output multiplied by it, so 0.48
    // enters the valves as 0.5. The level of a straight-line stage would not change; what moves is
    // how far up its curve the signal reaches.
    for (int c = 0; c < lanes; ++c)
        a[c] = 1.0 + supplyDepth * (ch[c]->supply - 1.0);

    // y: after the program network; p: after the program stage; m: after the mid network.
    double y[lanes][C::maxRun], p[lanes][C::maxRun], m[lanes][C::maxRun];

    const auto stepLaneCores = [] (CircuitNetwork* const* networks, SaturatingInductor* const* cores, int count, bool* moved) {
#if JX_KIV_CORE_QUADS
        if constexpr (quads)
            return stepCoresInQuads (networks, cores, count, moved);
#endif
        stepCores (networks, cores, count, moved);
    };

    OversampledLanes<lanes> programValves (ch, &C::programStage, &C::programAntiAlias);
    OversampledLanes<lanes> midValves (ch, &C::midStage, &C::midAntiAlias);

    const auto programNetworkAt = [&] (int t) {
        if (! programOn)
        {
            // With the section off the network is not stepped, so its state and its core stand
            // still while the input passes on.
            for (int c = 0; c < lanes; ++c)
                y[c][t] = io[c][t];
            return;
        }
        CircuitNetwork* networks[lanes];
        SaturatingInductor* cores[lanes];
        bool moved[lanes];
        for (int c = 0; c < lanes; ++c)
        {
            auto& network = ch[c]->programNetwork;
            y[c][t] = network.stepToOutput (io[c][t]) * C::programMakeUp;
            networks[c] = &network;
            cores[c] = &network.inductor;
        }
        // The cores follow the currents just solved, so a changed inductance acts from the next
        // sample on and no sample needs iterating. Retuning the matrix is the costly part and is
        // done only for lanes whose core moved past the threshold.
        stepLaneCores (networks, cores, lanes, moved);
        for (int c = 0; c < lanes; ++c)
            if (moved[c])
                ch[c]->programNetwork.retuneInductors (ch[c]->simdPath);
    };

    // The valve stages' inputs and outputs around their 2x shaping (when the colour is on).
    const auto programValveIn = [&] (int t, double* v) {
        for (int c = 0; c < lanes; ++c)
            v[c] = y[c][t] / a[c];
    };
    const auto programStageOut = [&] (int t, const double* v) {
        // With the colour on, the valves' result gets back the a[c] it was divided by. The program
        // gain belongs to the network and not to the valves, so it applies in both cases, but only
        // while the section is on.
        if (colorOn)
            for (int c = 0; c < lanes; ++c)
                p[c][t] = a[c] * v[c];
        else
            for (int c = 0; c < lanes; ++c)
                p[c][t] = y[c][t];
        if (programOn)
            for (int c = 0; c < lanes; ++c)
                p[c][t] *= ch[c]->programGain;
    };

    const auto midNetworkAt = [&] (int t) {
        // m stays unset in this case; midValveIn and midStageOut then read p instead.
        if (! midOn)
            return;
        CircuitNetwork* networks[lanes * perNetwork];
        SaturatingInductor* cores[lanes * perNetwork];
        bool moved[lanes * perNetwork];
        for (int c = 0; c < lanes; ++c)
        {
            auto& network = ch[c]->midNetwork;
            m[c][t] = network.stepToOutput (p[c][t]);
            for (int j = 0; j < perNetwork; ++j)
            {
                // All cores of one lane sit together, each beside a pointer to the same network:
                // core 2 of lane 1 is at 1 * 3 + 2 = 5.
                networks[c * perNetwork + j] = &network;
                cores[c * perNetwork + j] = &network.cores[(size_t) j];
            }
        }
        stepLaneCores (networks, cores, lanes * perNetwork, moved);
        for (int c = 0; c < lanes; ++c)
        {
            // Gathered over the lane's cores first, so that a network with several moved inductors
            // is retuned once.
            bool any = false;
            for (int j = 0; j < perNetwork; ++j)
                any = any || moved[c * perNetwork + j];
            if (any)
                ch[c]->midNetwork.retuneInductors (ch[c]->simdPath);
        }
    };

    const auto midValveIn = [&] (int t, double* v) {
        if (midOn)
            for (int c = 0; c < lanes; ++c)
                v[c] = m[c][t] / a[c];
        else
            for (int c = 0; c < lanes; ++c)
                v[c] = p[c][t] / (a[c] * C::midMakeUp);
    };
    const auto midStageOut = [&] (int t, const double* v) {
        // midMakeUp appears only where the network runs without the valves, since otherwise the
        // valve stage supplies it. With both off, the program stage's output passes unchanged.
        if (midOn && colorOn)
            for (int c = 0; c < lanes; ++c)
                io[c][t] = a[c] * ch[c]->midGain * v[c];
        else if (midOn)
            for (int c = 0; c < lanes; ++c)
                io[c][t] = m[c][t] * C::midMakeUp * ch[c]->midGain;
        else if (colorOn)
            for (int c = 0; c < lanes; ++c)
                io[c][t] = a[c] * v[c];
        else
            for (int c = 0; c < lanes; ++c)
                io[c][t] = p[c][t];
    };

    // Filling the pipeline, running it full, and emptying it. The mid network steps first: the
    // two valve stages (on samples two apart) then shape side by side.
    for (int t = 0; t < n + 3; ++t)
    {
        if (t < n)
            programNetworkAt (t);
        // Reads p[t - 2], written in the pass before, so it does not have to wait for the program
        // stage further down, which only now makes p[t - 1].
        if (t >= 2 && t - 2 < n)
            midNetworkAt (t - 2);
        // The mid stage needs no upper limit, as t - 3 is below n for every pass of this loop.
        const bool programStageDue = t >= 1 && t - 1 < n, midStageDue = t >= 3;
        double vp[lanes] {}, vm[lanes] {};
        if (colorOn)
        {
            if (programStageDue)
                programValveIn (t - 1, vp);
            if (midStageDue)
                midValveIn (t - 3, vm);
            // Both stages are due together only from t = 3 to t = n, so runs of one or two samples
            // always shape them separately.
            if (programStageDue && midStageDue)
                OversampledLanes<lanes>::template processTogether<quads> (programValves, vp, midValves, vm);
            else if (programStageDue)
                programValves.process (vp);
            else if (midStageDue)
                midValves.process (vm);
        }
        // Outside the colour test because these two also carry the signal onward when the valves
        // are off; vp and vm are then not read.
        if (programStageDue)
            programStageOut (t - 1, vp);
        if (midStageDue)
            midStageOut (t - 3, vm);
    }

    programValves.finish();
    midValves.finish();
}
template <int lanes>
void processLanesBaseline (PassiveEqChannel* const* ch, double* const* io, int n) noexcept
{
    processLanes<lanes, false> (ch, io, n);
}

#if JX_KIV_CORE_QUADS
// The same runs built for AVX2, the valve stages' cores four at a time: without FMA every
// operation rounds as in the baseline build, so both give the same bits.
template <int lanes>
JX_KIV_AVX2 void processLanesAvx2 (PassiveEqChannel* const* ch, double* const* io, int n) noexcept
{
    processLanes<lanes, true> (ch, io, n);
}
#endif

template <int lanes>
void runLanes (PassiveEqChannel* const* ch, double* const* io, int n) noexcept
{
#if JX_KIV_CORE_QUADS
    // The first channel's path decides for the whole group. The retuning inside still goes by each
    // channel's own.
    if (ch[0]->simdPath == SimdPath::avx2)
        return processLanesAvx2<lanes> (ch, io, n);
#endif
    processLanesBaseline<lanes> (ch, io, n);
}
} // namespace

// A run of length one that works in place on the parameter's own copy. It uses the baseline build
// whatever path is set.
double PassiveEqChannel::processSample (double x) noexcept
{
    PassiveEqChannel* const self[1] = { this };
    double* const io[1] = { &x };
    processLanesBaseline<1> (self, io, 1);
    return x;
}

void PassiveEqChannel::processPair (PassiveEqChannel& first, PassiveEqChannel& second, double& x0, double& x1) noexcept
{
    double* const io[2] = { &x0, &x1 };
    processRun (first, &second, io, 1);
}

void PassiveEqChannel::processRun (PassiveEqChannel& first, PassiveEqChannel* second, double* const* io, int n) noexcept
{
    // second may be null: the count is then 1 and the empty place is not looked at.
    PassiveEqChannel* const group[2] = { &first, second };
    processGroup (group, io, second == nullptr ? 1 : 2, n);
}

// Takes one, two or four channels. Four with mixed switches fall into two pairs, and a mixed pair
// into singles: on, on, off, off still runs as two stereo pairs, while on, off, on, off ends as
// four single channels.
void PassiveEqChannel::processGroup (PassiveEqChannel* const* channels, double* const* io, int count, int n) noexcept
{
    const auto sameSwitches = [channels] (int from, int to) {
        for (int c = from + 1; c < to; ++c)
            if (channels[c]->programOn != channels[from]->programOn || channels[c]->midOn != channels[from]->midOn
                || channels[c]->colorOn != channels[from]->colorOn)
                return false;
        return true;
    };

    // Lanes run together only when they share their switches; otherwise in smaller groups.
    if (count == 4 && ! sameSwitches (0, 4))
    {
        processGroup (channels, io, 2, n);
        processGroup (channels + 2, io + 2, 2, n);
        return;
    }
    if (count == 2 && ! sameSwitches (0, 2))
    {
        processGroup (channels, io, 1, n);
        processGroup (channels + 1, io + 1, 1, n);
        return;
    }

    // Each run writes its filter memories back at the end, so the next one continues where it
    // stopped and the cuts do not show in the output. A block of maxRun + 1 samples becomes a full
    // run and a run of one; an empty block does nothing.
    for (int start = 0; start < n; start += maxRun)
    {
        const int length = std::min (maxRun, n - start);
        double* part[4];
        for (int c = 0; c < count; ++c)
            part[c] = io[c] + start;
        if (count == 4)
            runLanes<4> (channels, part, length);
        else if (count == 2)
            runLanes<2> (channels, part, length);
        else
            processLanesBaseline<1> (channels, part, length);
    }
}

void PassiveEqChannel::setProgramControls (double lowBoost, double lowAtten, int lowFreq, double highBoost,
                                           double bandwidth, int highFreq, double highAtten, int highAttenFreq) noexcept
{
    auto& n = programNetwork;
    lowBoost = pot (lowBoost);
    lowAtten = pot (lowAtten);
    highBoost = pot (highBoost);
    bandwidth = pot (bandwidth);
    highAtten = pot (highAtten);
    lowFreq = std::clamp (lowFreq, 0, 3);
    highFreq = std::clamp (highFreq, 0, 6);
    highAttenFreq = std::clamp (highAttenFreq, 0, 2);

    if (lowBoost == n.lowBoost && lowAtten == n.lowAtten && lowFreq == n.lowFreq && highBoost == n.highBoost
        && bandwidth == n.bandwidth && highFreq == n.highFreq && highAtten == n.highAtten
        && highAttenFreq == n.highAttenFreq)
        return;

    n.lowBoost = lowBoost;
    n.lowAtten = lowAtten;
    n.lowFreq = lowFreq;
    n.highBoost = highBoost;
    n.bandwidth = bandwidth;
    n.highFreq = highFreq;
    n.highAtten = highAtten;
    n.highAttenFreq = highAttenFreq;
    rebuildProgram();
}

void PassiveEqChannel::setMidControls (double lowPeak, int lowFreq, double dip, int dipFreq, double highPeak,
                                       int highFreq) noexcept
{
    auto& n = midNetwork;
    lowPeak = pot (lowPeak);
    dip = pot (dip);
    highPeak = pot (highPeak);
    // These limits match the five low, eleven dip and five high branches of the network and have
    // to change with them.
    lowFreq = std::clamp (lowFreq, 0, 4);
    dipFreq = std::clamp (dipFreq, 0, 10);
    highFreq = std::clamp (highFreq, 0, 4);

    if (lowPeak == n.lowPeak && lowFreq == n.lowFreq && dip == n.dip && dipFreq == n.dipFreq
        && highPeak == n.highPeak && highFreq == n.highFreq)
        return;

    n.lowPeak = lowPeak;
    n.lowFreq = lowFreq;
    n.dip = dip;
    n.dipFreq = dipFreq;
    n.highPeak = highPeak;
    n.highFreq = highFreq;
    rebuildMid();
}

void PassiveEqChannel::setServiceMod500 (bool on) noexcept
{
    if (midNetwork.serviceMod500 == on)
        return;
    // The switch alters a value only at low position 2, where the capacitor goes from 1.5e-7 to
    // 4.7e-7, but the network is rebuilt in any position.
    midNetwork.serviceMod500 = on;
    rebuildMid();
}

void PassiveEqChannel::setTermination (int index) noexcept
{
    const auto& row = terminations[(size_t) std::clamp (index, 0, 2)];
    if (programNetwork.sourceResistance != row.programSource)
    {
        programNetwork.sourceResistance = row.programSource;
        rebuildProgram();
    }
    if (midNetwork.sourceResistance != row.midSource)
    {
        midNetwork.sourceResistance = row.midSource;
        rebuildMid();
    }
    // The gains are plain factors that processLanes reads as it goes, so unlike the source
    // resistances, which are part of the matrices, they need no rebuild.
    programGain = row.programGain;
    midGain = row.midGain;
}

// Moves the component spread from one unit toward its partner: pair 0 is the unit itself, 1 the
// partner. Each changed value asks for its own rebuild, so a network can be rebuilt for its
// capacitors and again for its core unless rebuilds are deferred.
void PassiveEqChannel::setTolerances (int unit, double pair) noexcept
{
    unit = std::clamp (unit, 1, 8);
    pair = pot (pair);
    if (unit == tolUnit && pair == tolPair)
        return;
    tolUnit = unit;
    tolPair = pair;

    const auto& base = unitTolerances[(size_t) (unit - 1)];
    const auto& partner = unitTolerances[(size_t) (partnerUnit (unit) - 1)];
    // Interpolates by ratio rather than by difference: halfway from 0.8 to 1.25 is 0.8 * sqrt
    // (1.5625) = 1.0. The two ends return their value directly, without the rounding of pow.
    const auto drift = [pair] (double from, double to) {
        if (pair >= 1.0)
            return to;
        if (pair > 0.0)
            return from * std::pow (to / from, pair);
        return from;
    };

    const double drive = std::clamp (drift (base.drive, partner.drive), 0.5, 2.0);
    programStage.drive = midStage.drive = drive;

    const double programCap = std::clamp (drift (base.programCap, partner.programCap), 0.9, 1.1);
    if (programCap != programNetwork.capScale)
    {
        programNetwork.capScale = programCap;
        rebuildProgram();
    }
    const double midCap = std::clamp (drift (base.midCap, partner.midCap), 0.9, 1.1);
    if (midCap != midNetwork.capScale)
    {
        midNetwork.capScale = midCap;
        rebuildMid();
    }
    // Stored without a limit, because applyCore limits the product with the core setting.
    unitCoreFactor = drift (base.core, partner.core);
    applyCore();
}

void PassiveEqChannel::setFeedback (int index) noexcept
{
    programStage.setFeedback (index);
    midStage.setFeedback (index);
}

// Joins the core setting and the unit's factor into one scale for all cores: 4.0 with a factor of
// 1.2 is held at 4.0, and NaN counts as 1. In the networks the scale divides the field per ampere,
// so at 2 the same current magnetises the inductors with half the field and they saturate later.
void PassiveEqChannel::applyCore() noexcept
{
    const double product = core * unitCoreFactor;
    const double c = std::isnan (product) ? 1.0 : std::clamp (product, 0.25, 4.0);
    if (c != programNetwork.coreScale)
    {
        programNetwork.coreScale = c;
        rebuildProgram();
    }
    if (c != midNetwork.coreScale)
    {
        midNetwork.coreScale = c;
        rebuildMid();
    }
    programStage.coreDivisor = midStage.coreDivisor = c;
}

// The most saturated of the four filter cores, from 0 to 1, since the core step limits the
// magnetisation to the saturation value.
double PassiveEqChannel::filterSaturation() const noexcept
{
    double largest = programNetwork.inductor.saturation();
    for (const auto& c : midNetwork.cores)
        largest = std::max (largest, c.saturation());
    return largest;
}

double PassiveEqChannel::ironSaturation() const noexcept
{
    return std::max (programStage.saturation(), midStage.saturation());
}
} // namespace jx::kiv
