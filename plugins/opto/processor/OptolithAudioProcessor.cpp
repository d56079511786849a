#include "OptolithAudioProcessor.h"

#include "shell/chassis/SupplyRipple.h"
#include "shell/processor/BlockLevels.h"
#include "shell/dsp/UnitScatter.h"

namespace jx::opto
{
using opto::param;

namespace
{
const UnitDescription& optoDescription()
{
    static const UnitDescription description {
        "JX Opto",
        { "JX Opto", 0.30f, 0.30f, 0.50f, -66.0f },
        opto::parameterTable,
        {},
        0.03,   // power fade
        0.03,   // delta fade
        0.05,   // input and output trims
    };
    return description;
}

// The colour stage is driven 1 dB below the calibrated level.
constexpr double stageHeadroom = 0.89125097;

float sidechainGain (float peakReduction)
{
    const float p = peakReduction / 100.0f;
    return p * p * 4.0f;
}

void resetSmoother (juce::LinearSmoothedValue<float>& smoother, double rate, double seconds, float value)
{
    smoother.reset (rate, seconds);
    smoother.setCurrentAndTargetValue (value);
}
} // namespace

OptolithAudioProcessor::OptolithAudioProcessor()
    : UnitProcessor (optoDescription())
{
}

OptolithAudioProcessor::~OptolithAudioProcessor() = default;

int OptolithAudioProcessor::oversamplingExponent (double sampleRate) noexcept
{
    if (sampleRate >= 176400.0)
        return 0;

    return sampleRate >= 88200.0 ? 1 : 2;
}

OptoSlotSettings OptolithAudioProcessor::requestedSettings() const noexcept
{
    return { params.plain (param ("model")) > 0.5f ? 1 : 0, params.index (param ("unit")), params.plain (param ("pair")) };
}

//==============================================================================
float OptolithAudioProcessor::prepareEngines (double sr, int n)
{
    const int exponent = oversamplingExponent (sr);
    const double osr = sr * (1 << exponent);

    rippleGain.assign ((size_t) n, 1.0f);
    rail.assign ((size_t) n, 1.0f);
    railInverse.assign ((size_t) n, 1.0f);
    for (int s = 0; s < 2; ++s)
    {
        stageInto[(size_t) s].assign ((size_t) n << exponent, 1.0f);
        stageOutOf[(size_t) s].assign ((size_t) n << exponent, 1.0f);
    }

    oversamplingLatency = slots.prepare (sr, exponent, n, params.plain (param ("mix")), requestedSettings());

    const float cal = params.plain (param ("cal"));
    resetSmoother (driveGain, sr, 0.05, params.gain (param ("gain")));
    resetSmoother (peakReductionGain, sr, 0.05, sidechainGain (params.plain (param ("peakreduction"))));
    resetSmoother (calibration, sr, 0.05, cal);
    resetSmoother (linkAmount, sr, 0.02, params.index (param ("channelmode")) == 0 ? 1.0f : 0.0f);

    for (auto& smoother : slotCalibration)
        resetSmoother (smoother, osr, 0.05, cal);

    for (int s = 0; s < 2; ++s)
        slots[s].model.tilt.setTilt (params.plain (param ("tilt")), slots[s].model.rate);

    for (auto* meter : { &meterTube, &meterFlux, &meterMemory })
        meter->store (0.0f);

    return oversamplingLatency;
}

void OptolithAudioProcessor::bypassed()
{
    for (int s = 0; s < 2; ++s)
    {
        slots[s].resetAutogain();
        slots[s].fresh = false;
    }

    for (auto* meter : { &meterTube, &meterFlux, &meterMemory })
        meter->store (0.0f);
}

void OptolithAudioProcessor::completeRestoredState (juce::ValueTree& tree)
{
    // Blocks saved before the channel mode existed ran linked.
    if (! tree.getChildWithProperty ("id", "channelmode").isValid())
    {
        juce::ValueTree channelMode ("PARAM");
        channelMode.setProperty ("id", "channelmode", nullptr);
        channelMode.setProperty ("value", 0, nullptr);
        tree.appendChild (channelMode, nullptr);
    }
}

//==============================================================================
void OptolithAudioProcessor::updateControls()
{
    const float attack = params.plain (param ("attack"));
    const float release = params.plain (param ("release"));
    const float tail = params.plain (param ("tail"));
    const float drive = std::pow (8.0f, params.plain (param ("thd")) / 100.0f);
    const float iron = params.plain (param ("iron")) / 100.0f;
    const float tilt = params.plain (param ("tilt"));

    for (int s = 0; s < 2; ++s)
    {
        auto& model = slots[s].model;
        const bool classAB = slots[s].settings.model == 1;   // the slot's own model, not the parameter
        model.cellL.setControls (attack, release, tail, classAB);
        model.cellR.setControls (attack, release, tail, classAB);
        model.colour = { drive, iron, classAB };
        model.tilt.setTilt (tilt, model.rate);
    }

    const float cal = params.plain (param ("cal"));
    linkAmount.setTargetValue (params.index (param ("channelmode")) == 0 ? 1.0f : 0.0f);
    peakReductionGain.setTargetValue (sidechainGain (params.plain (param ("peakreduction"))));
    driveGain.setTargetValue (params.gain (param ("gain")));
    calibration.setTargetValue (cal);

    for (auto& smoother : slotCalibration)
        smoother.setTargetValue (cal);
}

void OptolithAudioProcessor::processSlice (juce::AudioBuffer<float>& slice, const BlockTiming& timing)
{
    const int n = slice.getNumSamples();
    const int c = slice.getNumChannels();

    if (! openSlice (slice, timing))
        return;

    slots.select (requestedSettings());
    updateControls();

    inputTrim.apply (slice, n, c, params.gain (param ("input")));
    meterIn.store (peakDb (slice, n));
    delta.capture (slice, n, c);
    const double dryPower = meanSquare (power.dry(), n, c);

    for (int s = 0; s < 2; ++s)
    {
        auto& scratch = slots[s].scratch;
        for (int ch = 0; ch < c; ++ch)
            scratch.copyFrom (ch, 0, slice, ch, 0, n);

        juce::AudioBuffer<float> view (scratch.getArrayOfWritePointers(), c, n);
        slots[s].mixer.pushDry (view);
    }

    // The cells remember an overload for seconds; a broken upstream block is not one to keep.
    const bool forget = isInputRepaired();

    if (forget)
        for (int s = 0; s < 2; ++s)
            beforeRepairedBlock[(size_t) s] = slots[s].model;

    runCells (n, c);
    updateRail (n);
    runColour (n, c);

    if (forget)
        for (int s = 0; s < 2; ++s)
            slots[s].model = beforeRepairedBlock[(size_t) s];

    // Twins: the second slot takes the first one's state, as if it had run itself.
    if (slots.runsTwins())
        slots[1].model = slots[0].model;

    const auto autogainMode = (OptoAutogainMode) params.index (param ("autogain"));
    slots.updateAutogain (n, c, autogainMode, dryPower);
    const auto blend = slots.crossfade (slice, n, c);

    const double minGain = blend.blend ([this] (int s) { return slots[s].blockMinGain; });
    meterGr.store ((float) (-20.0 * std::log10 (std::max (1.0e-6, minGain))));
    meterAutogain.store (autogainMode == OptoAutogainMode::off
                             ? 0.0f
                             : (float) blend.blend ([this] (int s) { return slots[s].agCorrection; }));

    delta.apply (slice, n, c, params.on (param ("delta")));
    outputTrim.apply (slice, n, c, params.gain (param ("output")));
    power.apply (slice, n, c);
    meterOut.store (peakDb (slice, n));
    publishToChassis (slice, n);

    publishEngineMeters (blend, c);
}

//==============================================================================
void OptolithAudioProcessor::runCells (int n, int c)
{
    const bool limit = params.plain (param ("mode")) > 0.5f;
    const bool stereo = c > 1;

    for (int s = 0; s < 2; ++s)
    {
        slots[s].blockMinGain = 1.0;
        slots[s].blockGainSum = 0.0;
    }

    float* left[2] = { slots[0].scratch.getWritePointer (0), slots[1].scratch.getWritePointer (0) };
    float* right[2] = { slots[0].scratch.getWritePointer (1), slots[1].scratch.getWritePointer (1) };
    const int running = slots.runsTwins() ? 1 : 2;

    for (int m = 0; m < n; ++m)
    {
        const double l = linkAmount.getNextValue();
        const double g = driveGain.getNextValue();
        const double q = calibration.getNextValue();
        const double r = peakReductionGain.getNextValue();
        const double sc = r * q;

        for (int s = 0; s < running; ++s)
        {
            auto& model = slots[s].model;
            const double xL = left[s][m];

            if (stereo)
            {
                const double xR = right[s][m];
                double gL = model.cellL.gain(), gR = model.cellR.gain();
                const double lowest = std::min (gL, gR);
                gL += (lowest - gL) * l;
                gR += (lowest - gR) * l;
                left[s][m] = (float) (g * xL * gL);
                right[s][m] = (float) (g * xR * gR);

                // The detector hears the cell's own output (feedback), before the make-up gain.
                double dL = xL * gL, dR = xR * gR;
                if (limit)
                {
                    dL = xL * 0.04 + dL * 0.96;
                    dR = xR * 0.04 + dR * 0.96;
                }

                const double tL = model.tilt.process (0, dL);
                const double tR = model.tilt.process (1, dR);
                const double louder = std::max (std::abs (tL), std::abs (tR));
                const double shared = l * louder * louder;
                OptoCell::stepPair (model.cellL, model.cellR, (float) (std::sqrt (tL * tL * (1.0 - l) + shared) * sc),
                                    (float) (std::sqrt (tR * tR * (1.0 - l) + shared) * sc));

                slots[s].blockMinGain = std::min ({ slots[s].blockMinGain, gL, gR });
                slots[s].blockGainSum += (gL + gR) / 2.0;
            }
            else
            {
                const double gL = model.cellL.gain();
                left[s][m] = (float) (g * xL * gL);
                double dL = xL * gL;
                if (limit)
                    dL = xL * 0.04 + dL * 0.96;

                model.cellL.step ((float) (model.tilt.process (0, dL) * sc));
                slots[s].blockMinGain = std::min (slots[s].blockMinGain, gL);
                slots[s].blockGainSum += gL;
            }
        }
    }

    if (running == 1)
    {
        for (int ch = 0; ch < c; ++ch)
            slots[1].scratch.copyFrom (ch, 0, slots[0].scratch, ch, 0, n);

        slots[1].blockMinGain = slots[0].blockMinGain;
        slots[1].blockGainSum = slots[0].blockGainSum;
    }
}

void OptolithAudioProcessor::updateRail (int n)
{
    if (! params.on (param ("coloron")))
        return;

    // Slices never exceed the prepared size, which the arrays hold.
    supplyRipple (getChassisClient(), rippleGain.data(), n);

    for (size_t k = 0; k < (size_t) n; ++k)
    {
        rail[k] = railShare (rippleGain[k], 0.5f);
        railInverse[k] = 1.0f / rail[k];
    }
}

void OptolithAudioProcessor::runColour (int n, int c)
{
    const float wet = params.plain (param ("mix")) / 100.0f;
    const bool twins = slots.runsTwins();
    const int running = twins ? 1 : 2;
    std::array<juce::AudioBuffer<float>, 2> views;
    std::array<juce::dsp::AudioBlock<float>, 2> blocks, ups;

    // Both oversamplers run in full either way: their filters keep the state a hand-over needs.
    for (int s = 0; s < 2; ++s)
    {
        views[(size_t) s] = juce::AudioBuffer<float> (slots[s].scratch.getArrayOfWritePointers(), c, n);
        blocks[(size_t) s] = juce::dsp::AudioBlock<float> (views[(size_t) s]);
        ups[(size_t) s] = slots[s].oversampler.up (blocks[(size_t) s]);
    }

    const int total = (int) ups[0].getNumSamples();

    if (params.on (param ("coloron")))
    {
        for (int s = 0; s < running; ++s)
            driveIntoStages (s, ups[(size_t) s], n);

        const auto runOf = [this, &ups] (int s) -> OptoColorStage::PairRun
        {
            auto& model = slots[s].model;
            return { model.stageL, model.stageR, ups[(size_t) s].getChannelPointer (0),
                     ups[(size_t) s].getChannelPointer (1), model.colour };
        };

        if (c > 1 && running == 2)
        {
            OptoColorStage::processTwoPairBlocks (runOf (0), runOf (1), total);
        }
        else
        {
            for (int s = 0; s < running; ++s)
            {
                auto& model = slots[s].model;

                if (c > 1)
                {
                    const auto run = runOf (s);
                    OptoColorStage::processPairBlock (run.left, run.right, run.xLeft, run.xRight, total, model.colour);
                }
                else
                {
                    float* mono = ups[(size_t) s].getChannelPointer (0);
                    for (int i = 0; i < total; ++i)
                        mono[i] = model.stageL.process (mono[i], model.colour);
                }
            }
        }

        for (int s = 0; s < running; ++s)
        {
            const float* outOf = stageOutOf[(size_t) s].data();
            for (int ch = 0; ch < c; ++ch)
                juce::FloatVectorOperations::multiply (ups[(size_t) s].getChannelPointer ((size_t) ch), outOf, total);
        }
    }
    else
    {
        for (int s = 0; s < running; ++s)
            slotCalibration[(size_t) s].skip (total);
    }

    if (twins)
    {
        ups[1].copyFrom (ups[0]);
        slotCalibration[1] = slotCalibration[0];
    }

    for (int s = 0; s < 2; ++s)
    {
        slots[s].oversampler.down (blocks[(size_t) s]);
        slots[s].mixer.mixWet (views[(size_t) s], wet);
    }
}

void OptolithAudioProcessor::driveIntoStages (int s, juce::dsp::AudioBlock<float>& up, int n)
{
    // The stage sees the calibrated level against the rail, and the inverse scales it back.
    auto& cal = slotCalibration[(size_t) s];
    const int total = (int) up.getNumSamples();
    const int perSample = std::max (1, total / n);
    float* into = stageInto[(size_t) s].data();
    float* outOf = stageOutOf[(size_t) s].data();

    for (int i = 0; i < total; ++i)
    {
        const auto k = (size_t) std::min (i / perSample, n - 1);
        const float level = (float) (cal.getNextValue() * stageHeadroom);
        into[i] = railInverse[k] * level;
        outOf[i] = rail[k] / level;
    }

    for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
        juce::FloatVectorOperations::multiply (up.getChannelPointer (ch), into, total);
}

void OptolithAudioProcessor::publishEngineMeters (const SlotMeterBlend& blend, int c)
{
    const bool colourOn = params.on (param ("coloron"));

    const auto memoryOf = [this, c] (int s)
    {
        const auto& m = slots[s].model;
        return c > 1 ? std::max (m.cellL.trapFill(), m.cellR.trapFill()) : m.cellL.trapFill();
    };
    const auto tubeOf = [this, c] (int s)
    {
        const auto& m = slots[s].model;
        return c > 1 ? std::max (m.stageL.driveMeter, m.stageR.driveMeter) : m.stageL.driveMeter;
    };
    const auto fluxOf = [this, c] (int s)
    {
        const auto& m = slots[s].model;
        return c > 1 ? std::max (m.stageL.fluxMeter(), m.stageR.fluxMeter()) : m.stageL.fluxMeter();
    };

    meterMemory.store ((float) blend.blend (memoryOf));
    meterTube.store (colourOn ? (float) blend.blend (tubeOf) : 0.0f);
    meterFlux.store (colourOn ? (float) blend.blend (fluxOf) : 0.0f);
}
} // namespace jx::opto
