#include "FetCompProcessor.h"
#include "FetEditorFactory.h"

namespace jx
{
namespace
{
constexpr UnitConstants fetUnitConstants { "JX FET", 0.30f, 0.40f, 0.50f, -66.0f };
constexpr double oversamplingBelowRate = 88200.0;
constexpr float meterFloorDb = -70.0f;
constexpr float smallAmount = 1.0e-4f;
} // namespace

/** The raw values of the FET parameters (the shell holds the unit ones). */
struct FetCompProcessor::Params
{
    explicit Params (const StateProcessor& p)
        : input (p.rawParameter ("input")),
          output (p.rawParameter ("output")),
          model (p.rawParameter ("model")),
          rev (p.rawParameter ("rev")),
          stage (p.rawParameter ("stage")),
          r4 (p.rawParameter ("r4")),
          r8 (p.rawParameter ("r8")),
          r12 (p.rawParameter ("r12")),
          r20 (p.rawParameter ("r20")),
          ratio (p.rawParameter ("ratio")),
          thresh (p.rawParameter ("thresh")),
          attack (p.rawParameter ("attack")),
          atkoff (p.rawParameter ("atkoff")),
          release (p.rawParameter ("release")),
          autorel (p.rawParameter ("autorel")),
          bias (p.rawParameter ("bias")),
          knee (p.rawParameter ("knee")),
          dirty (p.rawParameter ("dirty")),
          limiter (p.rawParameter ("limiter")),
          gateon (p.rawParameter ("gateon")),
          gatemode (p.rawParameter ("gatemode")),
          gatethresh (p.rawParameter ("gatethresh")),
          gaterel (p.rawParameter ("gaterel")),
          schpf (p.rawParameter ("schpf")),
          scemph (p.rawParameter ("scemph")),
          sclisten (p.rawParameter ("sclisten")),
          link (p.rawParameter ("link")),
          delta (p.rawParameter ("delta")),
          mix (p.rawParameter ("mix")),
          drive (p.rawParameter ("drive")),
          coloron (p.rawParameter ("coloron")),
          cal (p.rawParameter ("cal")),
          autogain (p.rawParameter ("autogain"))
    {
    }

    std::atomic<float>* const input;
    std::atomic<float>* const output;
    std::atomic<float>* const model;
    std::atomic<float>* const rev;
    std::atomic<float>* const stage;
    std::atomic<float>* const r4;
    std::atomic<float>* const r8;
    std::atomic<float>* const r12;
    std::atomic<float>* const r20;
    std::atomic<float>* const ratio;
    std::atomic<float>* const thresh;
    std::atomic<float>* const attack;
    std::atomic<float>* const atkoff;
    std::atomic<float>* const release;
    std::atomic<float>* const autorel;
    std::atomic<float>* const bias;
    std::atomic<float>* const knee;
    std::atomic<float>* const dirty;
    std::atomic<float>* const limiter;
    std::atomic<float>* const gateon;
    std::atomic<float>* const gatemode;
    std::atomic<float>* const gatethresh;
    std::atomic<float>* const gaterel;
    std::atomic<float>* const schpf;
    std::atomic<float>* const scemph;
    std::atomic<float>* const sclisten;
    std::atomic<float>* const link;
    std::atomic<float>* const delta;
    std::atomic<float>* const mix;
    std::atomic<float>* const drive;
    std::atomic<float>* const coloron;
    std::atomic<float>* const cal;
    std::atomic<float>* const autogain;
};

namespace
{
float load (const std::atomic<float>* value) noexcept
{
    return value->load (std::memory_order_relaxed);
}

bool isOnParam (const std::atomic<float>* value) noexcept
{
    return isOn (load (value));
}

int intParam (const std::atomic<float>* value, int minimum, int maximum) noexcept
{
    return juce::jlimit (minimum, maximum, asInt (load (value)));
}

float gainFromDb (const std::atomic<float>* value) noexcept
{
    return (float) decibelsToGain ((double) load (value));
}

// What side-chain listen plays: the detector's filtered input. "Precision" runs no detector, so
// its side chain is the circuit input itself; the stale detector value would only give DC.
double sideChainSignal (const FetChannel& channel, double circuitInput) noexcept
{
    const auto& circuit = channel.activeCircuit();
    return circuit.model == fetModel::precision ? circuitInput : circuit.detector.listen;
}
} // namespace

FetCompProcessor::FetCompProcessor()
    : UnitProcessor ("JX FET", createFetParameterLayout()),
      params (std::make_unique<Params> (*this))
{
}

FetCompProcessor::~FetCompProcessor()
{
    dryCopy.setSize (0, 0);
    deltaCopy.setSize (0, 0);
    oversampler.reset();
}

juce::AudioProcessorEditor* FetCompProcessor::createEditor()
{
    return createFetEditor (*this);
}

FetSettings FetCompProcessor::readSettings() const
{
    const auto& p = *params;
    FetSettings s;
    s.model = intParam (p.model, 0, 3);
    s.stage = intParam (p.stage, 0, 2);
    s.rev = asInt (load (p.rev)) == 1;
    s.r4 = isOnParam (p.r4);
    s.r8 = isOnParam (p.r8);
    s.r12 = isOnParam (p.r12);
    s.r20 = isOnParam (p.r20);
    s.atkoff = isOnParam (p.atkoff);
    s.autorel = isOnParam (p.autorel);
    s.dirty = isOnParam (p.dirty);
    s.limiter = isOnParam (p.limiter);
    s.gateon = isOnParam (p.gateon);
    s.scemph = isOnParam (p.scemph);
    s.coloron = isOnParam (p.coloron);
    s.gatemode = asInt (load (p.gatemode)) == 1;
    s.ratio = load (p.ratio);
    s.thresh = load (p.thresh);
    s.attack = load (p.attack);
    s.release = load (p.release);
    s.bias = load (p.bias);
    s.gatethresh = load (p.gatethresh);
    s.gaterel = load (p.gaterel);
    s.schpf = load (p.schpf);
    s.drive = load (p.drive);
    s.knee = intParam (p.knee, 1, 6);
    return s;
}

//==============================================================================
void FetCompProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const double sr = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    const int n = juce::jmax (1, maximumBlockSize);
    const auto& p = *params;

    baseRate = sr;
    preparedBlockSize = n;

    const int exponent = sr < oversamplingBelowRate ? 1 : 0;
    factor = 1 << exponent;
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        2, (size_t) exponent, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
    oversampler->initProcessing ((size_t) n);

    const double osr = sr * factor;
    channels[0].prepare (osr);
    channels[1].prepare (osr);

    latency = oversampler->getLatencyInSamples();
    const int wholeLatency = juce::roundToInt (latency);

    transientAnalysis.prepare (sr, osr, wholeLatency);
    prepareChassis (sr, fetUnitConstants);

    lastUnit = 0;
    applyUnitTolerances();
    const auto settings = readSettings();
    channels[0].update (settings);
    channels[1].update (settings);

    mixer = juce::dsp::DryWetMixer<float> (wholeLatency + 2);
    mixer.setWetLatency (latency);
    mixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, load (p.mix) / 100.0f));
    mixer.prepare ({ sr, (juce::uint32) n, 2 });

    setLatencySamples (wholeLatency);

    auto resetSmoother = [] (juce::LinearSmoothedValue<float>& smoother, double rate, double seconds, float value)
    {
        smoother.reset (rate, seconds);
        smoother.setCurrentAndTargetValue (value);
    };

    resetSmoother (inputGain, sr, 0.05, gainFromDb (p.input));
    resetSmoother (outputGain, sr, 0.05, gainFromDb (p.output));
    resetSmoother (calibration, osr, 0.05, load (p.cal));
    resetSmoother (deltaAmount, sr, 0.015, isOnParam (p.delta) ? 1.0f : 0.0f);
    resetSmoother (listenAmount, osr, 0.015, isOnParam (p.sclisten) ? 1.0f : 0.0f);

    deltaCopy.setSize (2, n, false, true, false);
    deltaDelay.prepare ({ sr, (juce::uint32) n, 2 });
    deltaDelay.setDelay (latency);

    autogain.reset();
    resetSmoother (autogainGain, sr, 0.05, 1.0f);
    meterAutogain.store (0.0f);

    resetSmoother (powerAmount, sr, 0.03, isOnParam (powerParam) ? 1.0f : 0.0f);
    dryCopy.setSize (2, n, false, true, false);
}

void FetCompProcessor::applyUnitTolerances()
{
    const int unit = juce::jlimit (1, 8, asInt (load (unitParam)));
    const float pair = load (pairParam);

    if (unit == lastUnit && juce::exactlyEqual (pair, lastPair))
        return;

    lastUnit = unit;
    lastPair = pair;

    const auto tolerances = stereoUnitTolerances (unit, (double) pair);
    channels[0].unitTolerances = tolerances.left;
    channels[1].unitTolerances = tolerances.right;
}

//==============================================================================
void FetCompProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int total = buffer.getNumSamples();

    for (int ch = getTotalNumInputChannels(); ch < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, total);

    const int c = juce::jmin (2, getTotalNumOutputChannels(), buffer.getNumChannels());

    if (total <= 0 || c <= 0 || oversampler == nullptr)
        return;

    sanitiseBlock (buffer, total);

    // Blocks longer than announced run in slices of the prepared size, each a full block
    // frame of its own (chassis exchange included), so no buffer is ever overrun.
    const auto timing = readPlayHead();

    for (int start = 0; start < total; start += preparedBlockSize)
    {
        const int n = juce::jmin (preparedBlockSize, total - start);
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), c, start, n);

        auto sliceTiming = timing;

        if (sliceTiming.position >= 0)
            sliceTiming.position += start;

        processSlice (slice, sliceTiming);
    }
}

void FetCompProcessor::processSlice (juce::AudioBuffer<float>& slice, const BlockTiming& timing)
{
    const auto& p = *params;
    const int n = slice.getNumSamples();
    const int c = slice.getNumChannels();

    exchangeWithChassis (timing);

    const bool on = isOnParam (powerParam);
    powerAmount.setTargetValue (on ? 1.0f : 0.0f);

    if (! on && ! powerAmount.isSmoothing())
    {
        runBypass (slice, n);
        return;
    }

    for (int ch = 0; ch < c; ++ch)
        dryCopy.copyFrom (ch, 0, slice, ch, 0, n);

    injectInterference (slice, n);

    applyUnitTolerances();
    const auto settings = readSettings();

    for (auto& channel : channels)
    {
        channel.supply = (double) supplyGain.load (std::memory_order_relaxed);
        channel.update (settings);
    }

    inputGain.setTargetValue (gainFromDb (p.input));

    for (int m = 0; m < n; ++m)
    {
        const float g = inputGain.getNextValue();

        for (int ch = 0; ch < c; ++ch)
            slice.getWritePointer (ch)[m] *= g;

        transientAnalysis.inputSample (m, std::abs (slice.getReadPointer (0)[m]), transients);
    }

    meterIn.store (peakDb (slice, n));
    const double inputPower = meanSquare (dryCopy, n, c);

    for (int ch = 0; ch < c; ++ch)
        deltaCopy.copyFrom (ch, 0, slice, ch, 0, n);

    juce::dsp::AudioBlock<float> block (slice);
    mixer.pushDrySamples (block);

    calibration.setTargetValue (load (p.cal));
    listenAmount.setTargetValue (isOnParam (p.sclisten) ? 1.0f : 0.0f);

    runEngines (block);

    transientAnalysis.outputBlock (slice.getReadPointer (0), n, transients);
    storeEngineMeters (c);

    mixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, load (p.mix) / 100.0f));
    mixer.mixWetSamples (block);

    runDelta (slice, n, c);
    runAutogain (slice, n, c, inputPower);

    outputGain.setTargetValue (gainFromDb (p.output));

    for (int m = 0; m < n; ++m)
    {
        const float g = outputGain.getNextValue();

        for (int ch = 0; ch < c; ++ch)
            slice.getWritePointer (ch)[m] *= g;
    }

    const bool fullyOn = on && ! powerAmount.isSmoothing();

    if (! fullyOn)
    {
        for (int m = 0; m < n; ++m)
        {
            const float a = powerAmount.getNextValue();

            for (int ch = 0; ch < c; ++ch)
            {
                auto* out = slice.getWritePointer (ch);
                out[m] = (1.0f - a) * dryCopy.getReadPointer (ch)[m] + a * out[m];
            }
        }
    }

    meterOut.store (peakDb (slice, n));
    publishToChassis (slice, n);
}

void FetCompProcessor::runBypass (juce::AudioBuffer<float>& slice, int n)
{
    resetAutogain();

    const float peak = peakDb (slice, n);
    meterIn.store (peak);
    meterOut.store (peak);

    for (auto* meter : { &meterGr, &meterAutogain, &meterFet, &meterStage, &meterFlux, &meterGate })
        meter->store (0.0f);

    publishToChassis (slice, n);
}

void FetCompProcessor::runEngines (juce::dsp::AudioBlock<float> block)
{
    const double link = load (params->link) / 100.0;

    auto up = oversampler->processSamplesUp (block);
    const auto total = (int) up.getNumSamples();
    float* left = up.getChannelPointer (0);
    // The oversampler always hands back its two prepared channels; a mono layout leaves the
    // right circuit and the link at rest.
    float* right = block.getNumChannels() > 1 ? up.getChannelPointer (1) : nullptr;

    auto& l = channels[0];
    auto& r = channels[1];

    for (int i = 0; i < total; ++i)
    {
        const double k = 2.0 * (double) calibration.getNextValue();
        const double xL = left[i] * k;
        const double xR = right != nullptr ? right[i] * k : xL;

        double yL = 0.0, yR = 0.0;
        if (right != nullptr)
            FetChannel::processPair (l, r, xL, xR, yL, yR);
        else
            yL = yR = l.process (xL);

        if (link > 0.0 && right != nullptr)
        {
            const double vL = l.linkValue();
            const double vR = r.linkValue();
            const double m = std::max (vL, vR);
            l.applyLinkValue (vL + (m - vL) * link);
            r.applyLinkValue (vR + (m - vR) * link);
        }

        const float a = listenAmount.getNextValue();

        if (a > smallAmount)
        {
            yL = a * sideChainSignal (l, xL) + (1.0 - a) * yL;

            if (right != nullptr)
                yR = a * sideChainSignal (r, xR) + (1.0 - a) * yR;
        }

        left[i] = (float) (yL / k);

        if (right != nullptr)
            right[i] = (float) (yR / k);

        // The scope keeps the analogue models' linear gain and takes its logarithm only for
        // the samples it captures.
        const auto& scoped = l.activeCircuit();
        if (scoped.model == fetModel::precision)
            transientAnalysis.scopeSample (i, (float) std::max (0.0, -scoped.gainReductionDb()), factor, transients);
        else
            transientAnalysis.scopeGain (i, scoped.reductionGain(), factor, transients);
    }

    oversampler->processSamplesDown (block);
}

void FetCompProcessor::storeEngineMeters (int c)
{
    double reduction = 0.0, fet = 0.0, stage = 0.0, flux = 0.0;
    double gate = std::numeric_limits<double>::max();

    for (int ch = 0; ch < c; ++ch)
    {
        const auto& circuit = channels[(size_t) ch].activeCircuit();
        reduction = std::max (reduction, -circuit.gainReductionDb());
        fet = std::max (fet, circuit.fetMeter);
        stage = std::max (stage, circuit.outputStage.driveMeter);
        flux = std::max (flux, std::abs (circuit.outputStage.core.magnetisation) / IronCore::saturation);
        gate = std::min (gate, 20.0 * std::log10 (std::max (circuit.gateGain, 1.0e-12)));
    }

    meterGr.store ((float) reduction);
    meterFet.store ((float) fet);
    meterStage.store ((float) stage);
    meterFlux.store ((float) flux);
    meterGate.store ((float) gate);
}

void FetCompProcessor::runDelta (juce::AudioBuffer<float>& slice, int n, int c)
{
    deltaAmount.setTargetValue (isOnParam (params->delta) ? 1.0f : 0.0f);

    for (int m = 0; m < n; ++m)
    {
        const float d = deltaAmount.getNextValue();

        for (int ch = 0; ch < c; ++ch)
        {
            // The delay runs on every sample so it is filled when delta is switched on.
            deltaDelay.pushSample (ch, deltaCopy.getReadPointer (ch)[m]);
            const float q = deltaDelay.popSample (ch);

            if (d > smallAmount)
                slice.getWritePointer (ch)[m] -= q * d;
        }
    }
}

void FetCompProcessor::runAutogain (juce::AudioBuffer<float>& slice, int n, int c, double inputPower)
{
    const auto& p = *params;
    const int mode = intParam (p.autogain, 0, 2);
    const bool listening = isOnParam (p.sclisten) || listenAmount.getCurrentValue() > smallAmount;

    if (mode != autogainMode::off && ! listening)
    {
        const double offsetDb = (double) meterGr.load() - (double) load (p.input);
        const double correction = autogain.update (mode, n / baseRate, inputPower, meanSquare (slice, n, c), offsetDb);
        meterAutogain.store ((float) correction);
        autogainGain.setTargetValue ((float) decibelsToGain (correction));
    }
    else
    {
        autogain.reset();
        meterAutogain.store (0.0f);
        autogainGain.setTargetValue (1.0f);
    }

    for (int m = 0; m < n; ++m)
    {
        const float g = autogainGain.getNextValue();

        for (int ch = 0; ch < c; ++ch)
            slice.getWritePointer (ch)[m] *= g;
    }
}

void FetCompProcessor::resetAutogain()
{
    autogain.reset();
    autogainGain.setCurrentAndTargetValue (1.0f);
}

float FetCompProcessor::peakDb (const juce::AudioBuffer<float>& buffer, int n)
{
    return juce::Decibels::gainToDecibels (buffer.getMagnitude (0, n), meterFloorDb);
}

double FetCompProcessor::meanSquare (const juce::AudioBuffer<float>& buffer, int n, int c)
{
    double sum = 0.0;

    for (int ch = 0; ch < c; ++ch)
    {
        if (ch < buffer.getNumChannels())
        {
            const double rms = buffer.getRMSLevel (ch, 0, n);
            sum += rms * rms;
        }
    }

    return sum / juce::jmax (1, c);
}
} // namespace jx
