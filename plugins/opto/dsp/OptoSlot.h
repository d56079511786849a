#pragma once

#include "plugins/opto/dsp/OptoCell.h"
#include "plugins/opto/dsp/OptoColorStage.h"
#include "plugins/opto/dsp/OptoTiltFilter.h"
#include "shell/dsp/LinearRamp.h"
#include "shell/dsp/Oversampler.h"
#include "shell/dsp/WetDryMix.h"

#include <array>
#include <vector>

namespace jx::opto
{
/** What a slot is built for: the model (0 the triode, 1 class AB), the unit and the pair drift. */
struct OptoSlotSettings
{
    int model = 0;
    int unit = 1;
    float pair = 0.0f;

    // Pair compared exactly: any change is a new setting.
    bool operator== (const OptoSlotSettings&) const = default;
};

/** The part of a slot a rebuild copies from the heard slot: cells, colour stages and filter. */
struct OptoSlotModel
{
    OptoCell cellL, cellR;
    OptoColorStage stageL, stageR;
    OptoColorControls colour;
    double rate = 48000.0;
    OptoTiltFilter tilt;
};

/**
    One complete optical model: the copyable model, the settings it was built for, its own
    oversampler, dry/wet mixer, work channels and autogain. Two of them run side by side so a
    change of model, unit or pair can crossfade.
*/
struct OptoSlot
{
    OptoSlotModel model;
    OptoSlotSettings settings;

    Oversampler oversampler;
    WetDryMix mixer;
    std::array<std::vector<float>, 2> work;
    std::array<float*, 2> channels {};   // the work channels

    double agGrAverage = 0.0;
    double agDryPower = 1.0e-6;
    double agWetPower = 1.0e-6;
    double agCorrection = 0.0;
    LinearRamp agGain;
    bool fresh = false;

    double oversamplingRate = 48000.0 * 4;

    // The cell loop's account of the present block.
    double blockMinGain = 1.0;
    double blockGainSum = 0.0;

    /** Prepares cells at the host rate, colour stages at 2^exponent times it, the oversampler,
        mixer and work channels for blocks of up to n samples; returns the oversampling latency. */
    float prepare (double sampleRate, int exponent, int maximumBlockSize, float mixPercent);

    /** Back to rest at the prepared rates (cells dark, stages and filters at rest, oversampler
        and mixer cleared, autogain forgotten); no allocation. */
    void restart() noexcept;

    /** Averages forgotten, gain at unity at once. */
    void resetAutogain();
};
} // namespace jx::opto
