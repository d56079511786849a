/*
 * Runs each block through two model slots and blends the results into the caller's channels. In
 * process(), each slot copies the input and runs it through a feedback gain cell at the base rate,
 * then through the oversampled colour stage, before the mix with its dry signal, the autogain and
 * the crossfade. When the pair reports twins, slot 0 alone does the work and its samples, meters
 * and state are copied to slot 1. prepare() must come before process(), which otherwise returns at
 * once; configure() may come earlier, since it stores the settings for prepare() to start from.
 */
#include "OptoEngine.h"

#include "shell/dsp/BlockLevels.h"
#include "shell/dsp/UnitScatter.h"

#include <algorithm>
#include <cmath>

namespace jx::opto
{
namespace
{
// The colour stage is driven 1 dB below the calibrated level.
constexpr double stageHeadroom = 0.89125097;

// Square law from the 0..100 control to the detector gain: 0 gives 0, 50 gives 0.5 * 0.5 * 4 = 1,
// and 100 gives 4.
float sidechainGain (float peakReduction)
{
    const float p = peakReduction / 100.0f;
    return p * p * 4.0f;
}
} // namespace

// The result is a power of two that brings common rates to 176.4 or 192 kHz: 48 kHz gives 2 (four
// times), 96 kHz gives 1 (twice), 192 kHz gives 0.
int OptoEngine::oversamplingExponent (double sampleRate) noexcept
{
    if (sampleRate >= 176400.0)
        return 0;

    return sampleRate >= 88200.0 ? 1 : 2;
}

//==============================================================================
int OptoEngine::prepare (double sampleRate, int maximumBlockSize, int)
{
    rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    maximumBlock = std::max (1, maximumBlockSize);
    exponent = oversamplingExponent (rate);
    const auto n = (size_t) maximumBlock;

    rail.assign (n, 1.0f);
    railInverse.assign (n, 1.0f);
    for (size_t s = 0; s < 2; ++s)
    {
        // These hold one value per oversampled sample: a block of 512 at exponent 2 needs 2048.
        stageInto[s].assign (n << exponent, 1.0f);
        stageOutOf[s].assign (n << exponent, 1.0f);
    }

    oversamplingLatency = pair.prepare (rate, exponent, maximumBlock, settings.mix, settings.slot);
    prepared = true;
    restart();
    return (int) std::lround (oversamplingLatency);
}

void OptoEngine::reset() noexcept
{
    if (! prepared)
        return;

    pair.restart (settings.slot);
    restart();
}

void OptoEngine::restart() noexcept
{
    // The slot calibration ramps advance once per oversampled sample, so they are timed at this
    // rate. At 48 kHz and exponent 2 their 50 ms spans 9600 steps, against 2400 for the base-rate
    // calibration ramp.
    const double osr = rate * (1 << exponent);

    driveGain.resetTo (rate, 0.05, settings.drive);
    peakReductionGain.resetTo (rate, 0.05, sidechainGain (settings.peakReduction));
    calibration.resetTo (rate, 0.05, settings.cal);
    linkAmount.resetTo (rate, 0.02, settings.linked ? 1.0f : 0.0f);

    for (auto& ramp : slotCalibration)
        ramp.resetTo (osr, 0.05, settings.cal);

    for (int s = 0; s < 2; ++s)
        pair[s].model.tilt.setTilt (settings.tilt, pair[s].model.rate);

    // The controls reach the cells and stages now, not only with the next configure.
    applyControls();
    lastMeters = {};
}

void OptoEngine::rest() noexcept
{
    for (int s = 0; s < 2; ++s)
    {
        pair[s].resetAutogain();
        pair[s].fresh = false;
    }

    lastMeters = {};
}

void OptoEngine::configure (const Settings& newSettings) noexcept
{
    settings = newSettings;

    if (! prepared)
        return;

    // Has to precede applyControls(), which reads each slot's own model from the pair.
    pair.select (settings.slot);
    applyControls();
}

// Cells, tilt and colour controls take their new values at once, while the gains and the link only
// get new targets and glide there sample by sample in process().
void OptoEngine::applyControls() noexcept
{
    // thd 0 gives a drive of 1, 50 about 2.83, and 100 gives 8.
    const float drive = std::pow (8.0f, settings.thd / 100.0f);
    const float iron = settings.iron / 100.0f;

    for (int s = 0; s < 2; ++s)
    {
        auto& model = pair[s].model;
        const bool classAB = pair[s].settings.model == 1;   // the slot's own model, not the setting
        model.cellL.setControls (settings.attack, settings.release, settings.tail, classAB);
        model.cellR.setControls (settings.attack, settings.release, settings.tail, classAB);
        model.colour = { drive, iron, classAB };
        model.tilt.setTilt (settings.tilt, model.rate);
    }

    linkAmount.setTargetValue (settings.linked ? 1.0f : 0.0f);
    peakReductionGain.setTargetValue (sidechainGain (settings.peakReduction));
    driveGain.setTargetValue (settings.drive);
    calibration.setTargetValue (settings.cal);

    for (auto& ramp : slotCalibration)
        ramp.setTargetValue (settings.cal);
}

//==============================================================================
void OptoEngine::process (float* const* channels, int c, int n) noexcept
{
    c = std::clamp (c, 1, 2);
    // The rail and stage buffers hold maximumBlock samples, so a longer block is cut to that
    // length.
    n = std::min (n, maximumBlock);

    if (! prepared || n <= 0)
        return;

    for (int s = 0; s < 2; ++s)
    {
        for (int ch = 0; ch < c; ++ch)
            std::copy_n (channels[ch], n, pair[s].channels[(size_t) ch]);

        // The dry signal has to be taken here, because runCells() overwrites the slot channels in
        // place.
        pair[s].mixer.pushDry (pair[s].channels.data(), c, n);
    }

    // The cells remember an overload for seconds; a broken upstream block is not one to keep.
    const bool forget = settings.inputRepaired;

    // The snapshot covers the whole model: cells, tilt and colour stages. The gain ramps belong to
    // the engine, so they still move on through a repaired block.
    if (forget)
        for (int s = 0; s < 2; ++s)
            beforeRepairedBlock[(size_t) s] = pair[s].model;

    runCells (n, c);
    updateRail (n);
    runColour (n, c);

    // The block's audio and gain tallies stay as computed; just the state goes back. The memory,
    // tube and flux meters are read after this and so show the state before the block.
    if (forget)
        for (int s = 0; s < 2; ++s)
            pair[s].model = beforeRepairedBlock[(size_t) s];

    // Twins: the second slot takes the first one's state, as if it had run itself.
    if (pair.runsTwins())
        pair[1].model = pair[0].model;

    pair.updateAutogain (n, c, settings.autogain, settings.referencePower);
    const auto blend = pair.crossfade (channels, n, c);
    updateMeters (blend, c);
}

// The loop is closed with one sample of delay: the gain read for a sample comes from the cell's
// state after the previous one, and the cell is stepped only once the output is known.
void OptoEngine::runCells (int n, int c) noexcept
{
    const bool limit = settings.limit;
    const bool stereo = c > 1;

    for (int s = 0; s < 2; ++s)
    {
        pair[s].blockMinGain = 1.0;
        pair[s].blockGainSum = 0.0;
    }

    float* left[2] = { pair[0].channels[0], pair[1].channels[0] };
    float* right[2] = { pair[0].channels[1], pair[1].channels[1] };
    const int running = pair.runsTwins() ? 1 : 2;

    for (int m = 0; m < n; ++m)
    {
        // The ramps advance once per sample, outside the slot loop, so that both slots see
        // identical values.
        const double l = linkAmount.getNextValue();
        const double g = driveGain.getNextValue();
        const double q = calibration.getNextValue();
        const double r = peakReductionGain.getNextValue();
        const double sc = r * q;

        for (int s = 0; s < running; ++s)
        {
            auto& model = pair[s].model;
            const double xL = left[s][m];

            if (stereo)
            {
                const double xR = right[s][m];
                double gL = model.cellL.gain(), gR = model.cellR.gain();
                // Linking pulls both gains towards the lower one. With gains 0.5 and 0.8 and l at
                // 0.5, the left stays at 0.5 and the right becomes 0.65; at l = 1 both are 0.5.
                const double lowest = std::min (gL, gR);
                gL += (lowest - gL) * l;
                gR += (lowest - gR) * l;
                left[s][m] = (float) (g * xL * gL);
                right[s][m] = (float) (g * xR * gR);

                // The detector hears the cell's own output (feedback), before the make-up gain.
                double dL = xL * gL, dR = xR * gR;
                if (limit)
                {
                    // A little of the input bypasses the gain on its way to the detector, so the
                    // detector level falls less than the output does. For an input of 1 at gain
                    // 0.1 it hears 0.04 + 0.096 = 0.136 instead of 0.1.
                    dL = xL * 0.04 + dL * 0.96;
                    dR = xR * 0.04 + dR * 0.96;
                }

                const double tL = model.tilt.process (0, dL);
                const double tR = model.tilt.process (1, dR);
                const double louder = std::max (std::abs (tL), std::abs (tR));
                // The detector link blends powers, not amplitudes. For tL = 3, tR = 4 and l = 0.5,
                // shared is 8 and the left cell gets sqrt (4.5 + 8), about 3.54, before sc; at l =
                // 1 both cells get the louder level.
                const double shared = l * louder * louder;
                OptoCell::stepPair (model.cellL, model.cellR, (float) (std::sqrt (tL * tL * (1.0 - l) + shared) * sc),
                                    (float) (std::sqrt (tR * tR * (1.0 - l) + shared) * sc));

                pair[s].blockMinGain = std::min ({ pair[s].blockMinGain, gL, gR });
                pair[s].blockGainSum += (gL + gR) / 2.0;
            }
            else
            {
                const double gL = model.cellL.gain();
                left[s][m] = (float) (g * xL * gL);
                double dL = xL * gL;
                if (limit)
                    dL = xL * 0.04 + dL * 0.96;

                model.cellL.step ((float) (model.tilt.process (0, dL) * sc));
                pair[s].blockMinGain = std::min (pair[s].blockMinGain, gL);
                pair[s].blockGainSum += gL;
            }
        }
    }

    if (running == 1)
    {
        for (int ch = 0; ch < c; ++ch)
            std::copy_n (pair[0].channels[(size_t) ch], n, pair[1].channels[(size_t) ch]);

        // The meters and autogain work per slot, so the tallies must follow the samples. The cell
        // state itself is copied later, in process().
        pair[1].blockMinGain = pair[0].blockMinGain;
        pair[1].blockGainSum = pair[0].blockGainSum;
    }
}

void OptoEngine::updateRail (int n) noexcept
{
    // The rail is read only by driveIntoStages(), which does not run with the colour off.
    if (! settings.colourOn)
        return;

    for (size_t k = 0; k < (size_t) n; ++k)
    {
        rail[k] = railShare (settings.supply.at ((int) k), 0.5f);
        railInverse[k] = 1.0f / rail[k];
    }
}

void OptoEngine::runColour (int n, int c) noexcept
{
    const float wet = settings.mix / 100.0f;
    const bool twins = pair.runsTwins();
    const int running = twins ? 1 : 2;
    std::array<float* const*, 2> ups {};

    // Both oversamplers run in full either way: their filters keep the state a hand-over needs.
    for (int s = 0; s < 2; ++s)
        ups[(size_t) s] = pair[s].oversampler.upChannels (pair[s].channels.data(), c, n);

    const int total = n << exponent;

    if (settings.colourOn)
    {
        for (int s = 0; s < running; ++s)
            driveIntoStages (s, ups[(size_t) s], n);

        // The run refers to the slot's own stages and oversampled buffers, so both are changed in
        // place.
        const auto runOf = [this, &ups] (int s) -> OptoColorStage::PairRun
        {
            auto& model = pair[s].model;
            return { model.stageL, model.stageR, ups[(size_t) s][0], ups[(size_t) s][1], model.colour };
        };

        if (c > 1 && running == 2)
        {
            OptoColorStage::processTwoPairBlocks (runOf (0), runOf (1), total);
        }
        else
        {
            for (int s = 0; s < running; ++s)
            {
                auto& model = pair[s].model;

                if (c > 1)
                {
                    const auto run = runOf (s);
                    OptoColorStage::processPairBlock (run.left, run.right, run.xLeft, run.xRight, total, model.colour);
                }
                else
                {
                    float* mono = ups[(size_t) s][0];
                    for (int i = 0; i < total; ++i)
                        mono[i] = model.stageL.process (mono[i], model.colour);
                }
            }
        }

        for (int s = 0; s < running; ++s)
        {
            // Undoes the scaling of driveIntoStages(): into times outOf is 1 apart from rounding,
            // so the level changes how hard the stage is driven, not its small-signal gain.
            const float* outOf = stageOutOf[(size_t) s].data();
            for (int ch = 0; ch < c; ++ch)
                for (int i = 0; i < total; ++i)
                    ups[(size_t) s][ch][i] *= outOf[i];
        }
    }
    else
    {
        // Keeps the calibration ramps moving while the stages are idle, so that they are in step
        // when the colour returns.
        for (int s = 0; s < running; ++s)
            slotCalibration[(size_t) s].skip (total);
    }

    if (twins)
    {
        for (int ch = 0; ch < pair[1].oversampler.numChannels(); ++ch)
            std::copy_n (ups[0][ch], total, ups[1][ch]);
        // Only slot 0's ramp was advanced, so slot 1 takes it over and can continue from there
        // once the slots differ.
        slotCalibration[1] = slotCalibration[0];
    }

    for (int s = 0; s < 2; ++s)
    {
        pair[s].oversampler.downChannels (pair[s].channels.data(), c, n);
        pair[s].mixer.mixWet (pair[s].channels.data(), c, n, wet);
    }
}

void OptoEngine::driveIntoStages (int s, float* const* up, int n) noexcept
{
    // The stage sees the calibrated level against the rail, and the inverse scales it back.
    auto& cal = slotCalibration[(size_t) s];
    const int total = n << exponent;
    // Oversampled samples that belong to one base-rate sample share its rail value: at exponent 2,
    // samples 0 to 3 use k = 0 and 4 to 7 use k = 1.
    const int perSample = std::max (1, total / n);
    float* into = stageInto[(size_t) s].data();
    float* outOf = stageOutOf[(size_t) s].data();

    for (int i = 0; i < total; ++i)
    {
        const auto k = (size_t) std::min (i / perSample, n - 1);
        const float level = (float) (cal.getNextValue() * stageHeadroom);
        // With a rail of 0.8 and a level of 0.5, into is 1.25 * 0.5 = 0.625 and outOf is 0.8 / 0.5
        // = 1.6.
        into[i] = railInverse[k] * level;
        outOf[i] = rail[k] / level;
    }

    // Every channel the oversampler holds, as its later stages run them all.
    for (int ch = 0; ch < pair[s].oversampler.numChannels(); ++ch)
        for (int i = 0; i < total; ++i)
            up[ch][i] *= into[i];
}

void OptoEngine::updateMeters (const SlotMeterBlend& blend, int c) noexcept
{
    const double minGain = blend.blend ([this] (int s) { return pair[s].blockMinGain; });
    // The floor keeps a zero gain out of the logarithm and caps the reading at 120 dB. A gain of
    // 0.5 reads about 6 dB.
    lastMeters.gainReductionDb = (float) (-20.0 * std::log10 (std::max (1.0e-6, minGain)));
    lastMeters.autogainDb = settings.autogain == OptoAutogainMode::off
                              ? 0.0f
                              : (float) blend.blend ([this] (int s) { return pair[s].agCorrection; });

    const auto memoryOf = [this, c] (int s)
    {
        const auto& m = pair[s].model;
        // In mono the right cell is not stepped and may hold an old value, so the left one alone
        // counts. The same goes for the stages below.
        return c > 1 ? std::max (m.cellL.trapFill(), m.cellR.trapFill()) : m.cellL.trapFill();
    };
    const auto tubeOf = [this, c] (int s)
    {
        const auto& m = pair[s].model;
        return c > 1 ? std::max (m.stageL.driveMeter, m.stageR.driveMeter) : m.stageL.driveMeter;
    };
    const auto fluxOf = [this, c] (int s)
    {
        const auto& m = pair[s].model;
        return c > 1 ? std::max (m.stageL.fluxMeter(), m.stageR.fluxMeter()) : m.stageL.fluxMeter();
    };

    lastMeters.memory = (float) blend.blend (memoryOf);
    // With the colour off the stages do not run and their meters would stand still at the last
    // value, so zero is shown instead.
    lastMeters.tube = settings.colourOn ? (float) blend.blend (tubeOf) : 0.0f;
    lastMeters.flux = settings.colourOn ? (float) blend.blend (fluxOf) : 0.0f;
}
} // namespace jx::opto
