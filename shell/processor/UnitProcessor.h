#pragma once

#include "DeltaMonitor.h"
#include "ParameterValues.h"
#include "PowerFade.h"
#include "SmoothedGain.h"
#include "StateProcessor.h"
#include "WetDryMix.h"
#include "shell/chassis/ChassisClient.h"
#include "shell/dsp/Autogain.h"
#include "shell/dsp/LinearRamp.h"

namespace jx
{
/** The five constants a unit publishes in its chassis slot. */
struct UnitConstants
{
    const char* typeName;
    float idleDraw;
    float levelDraw;
    float ripplePickup;
    float noiseDb;
};

/** Where a unit's frame departs from the usual order of blocks. */
struct FrameOptions
{
    bool meterInputBeforeInterference = false;   // the input meter reads what the host sent
    bool keepWarmWhileOff = false;   // while off, the engines run on a copy of the (trimmed) input, so
                                     // power-on fades into what a unit that never stopped plays
    bool warmCopyHearsInterference = false;   // that copy carries the rack's interference too
    bool enginesDelta = false;       // the engines make their own delta (the "delta" parameter)
    bool enginesMix = false;         // the engines carry their own dry/wet mix (the "mix" parameter)
    bool enginesMatchLevel = false;  // the engines carry their own autogain (the "autogain" parameter)
                                     // and set meterAutogain
    double fadeInSeconds = 0.0;      // a freshly built unit fades its output in (0: no fade)
};

/** What a unit plug-in tells the shell about itself. */
struct UnitDescription
{
    const char* name;                   // what getName returns, e.g. "JX FET"
    UnitConstants chassis;
    ParameterTable parameters;          // its table, the unit parameters included
    AutogainLaw autogain {};
    double powerFadeSeconds = 0.03;
    double deltaFadeSeconds = 0.015;
    double trimRampSeconds = 0.05;
    FrameOptions frame {};
    double inputRampSeconds = 0.0;      // the input trim's ramp when it differs (0: trimRampSeconds)
    double tailSeconds = 0.0;           // what the unit reports as its tail (echoes, reverbs)
};

/**
    The shell of every unit plug-in (all but the rack): the shared unit parameters, the chassis
    client, and the block frame every unit runs: play head and chassis exchange, power fade,
    dry copy, interference, input trim, meters, dry/wet mix and delta around the engines,
    autogain, output trim and publish. A processor supplies its engines through the hooks below;
    one that runs the frame in another order overrides processSlice and calls the same blocks.
    Steps whose parameter ("input", "output", "mix", "delta", "autogain") the table lacks are left out.
*/
class UnitProcessor : public StateProcessor
{
public:
    explicit UnitProcessor (const UnitDescription& description);
    ~UnitProcessor() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) final;
    using juce::AudioProcessor::processBlock;

    void updateTrackProperties (const TrackProperties& properties) override;

    double getTailLengthSeconds() const override { return description.tailSeconds; }

    ChassisClient& getChassisClient() noexcept { return chassis; }

    /** The plain parameter values, by table key; safe from any thread. */
    const ParameterValues& values() const noexcept { return params; }

    /** The supply gain of the last block, for the engines and the editor. */
    std::atomic<float> supplyGain { 1.0f };

    // Meters of the frame: written by the audio thread once per block, read by the editor.
    std::atomic<float> meterIn { -70.0f };        // peak after the input trim, dBFS
    std::atomic<float> meterOut { -70.0f };       // peak of the final output, dBFS
    std::atomic<float> meterGr { 0.0f };          // gain reduction, dB (the engines set it)
    std::atomic<float> meterAutogain { 0.0f };    // autogain correction, dB

protected:
    /** Prepares the engines for the host rate and the largest slice; returns the latency they add
        at the host rate, in (possibly fractional) samples. */
    virtual float prepareEngines (double sampleRate, int maximumBlockSize) = 0;

    /** Once per slice, after the interference and before the input trim (settings snapshot). */
    virtual void beginSlice (int /*numSamples*/) {}

    /** After the input trim, before the input meter. */
    virtual void inputTrimmed (const juce::AudioBuffer<float>& /*slice*/, int /*numSamples*/) {}

    /** The engines, in place, between the mix's dry push and its wet mix; they set meterGr. */
    virtual void processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) = 0;

    /** A bypassed slice: the engines' own meters go to rest. */
    virtual void bypassed() {}

    /** What the autogain matches this block; by default the "autogain" choice: 0 off, 1 level
        offset, 2 power match. */
    virtual AutogainReference autogainReference() const;

    /** The draw the unit reports to its chassis this block: by default the "draw" parameter. */
    virtual double chassisDraw() const { return (double) params.plain (keys.draw); }

    /** True while the autogain must rest (e.g. while the side chain is heard). */
    virtual bool autogainSuspended() const { return false; }

    /** What the delta monitor will take out of the output: by default the (trimmed) input. */
    virtual void captureDelta (juce::AudioBuffer<float>& slice, int numSamples, int numChannels);

    /** The input stage after the rack's interference: by default the "input" trim. */
    virtual void applyInput (juce::AudioBuffer<float>& slice, int numSamples, int numChannels);

    /** The output stage before the power fade: by default the "output" trim. */
    virtual void applyOutput (juce::AudioBuffer<float>& slice, int numSamples, int numChannels);

    /** One slice (at most the prepared block size) through the frame. */
    virtual void processSlice (juce::AudioBuffer<float>& slice, const BlockTiming& timing);

    // The blocks of the frame, for processors that compose their own order.

    /** The frame's opening: the chassis exchange, then for a powered-off unit the bypass path
        (returns false: the slice is done), else the dry copy and the interference. */
    bool openSlice (juce::AudioBuffer<float>& slice, const BlockTiming& timing);

    /** Frame selection and the chassis exchange; returns (and stores) the supply gain. */
    double exchangeWithChassis (const BlockTiming& timing);

    /** Neighbour crosstalk and mains ripple, added to the (dry-copied) input. */
    void injectInterference (juce::AudioBuffer<float>& buffer, int numSamples);

    /** Publishes the block's output (also for bypassed blocks). */
    void publishToChassis (const juce::AudioBuffer<float>& buffer, int numSamples);

    /** The bypass path of a powered-off unit: meters, autogain at rest, publish. */
    void runBypass (juce::AudioBuffer<float>& slice, int numSamples);

    /** While off: the engines run on a copy of the trimmed input, and their meters rest. */
    void keepEnginesWarm (const juce::AudioBuffer<float>& slice, int numSamples, int numChannels);

    /** A copy of the slice in the frame's own scratch. A unit whose circuit remembers longer
        than the power fade lasts keeps it running on this copy while off, so power-on fades
        into what a unit that never stopped would play. */
    juce::AudioBuffer<float> warmCopyOf (const juce::AudioBuffer<float>& slice, int numSamples, int numChannels);

    /** Measures, moves and applies the autogain; inputPower is the dry input's mean square. */
    void runAutogain (juce::AudioBuffer<float>& slice, int numSamples, int numChannels, double inputPower);

    /** The autogain forgets its averages and its gain returns to unity at once. */
    void resetAutogain();

    bool isPowerOn() const noexcept { return params.on (keys.power); }

    /** True while the engines run on the warm copy of a powered-off unit's input. */
    bool isKeepingWarm() const noexcept { return keepingWarm; }

    /** True while the host's present block held broken samples (not a number, infinite or far
        beyond full scale) that were repaired: engines with a long memory may choose not to
        learn from it. */
    bool isInputRepaired() const noexcept { return inputRepaired; }
    double getHostRate() const noexcept { return hostRate; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

    ParameterValues params;
    PowerFade power;
    SmoothedGain inputTrim, outputTrim, autogainGain;
    WetDryMix mix;
    DeltaMonitor delta;
    Autogain autogain;

private:
    struct FrameKeys
    {
        ParamKey power, unit, pair, draw, chassis;
        std::optional<ParamKey> input, output, mix, delta, autogain;
    };

    static FrameKeys findFrameKeys (ParameterTable table);
    float gainOf (const std::optional<ParamKey>& key) const noexcept { return key ? params.gain (*key) : 1.0f; }

    const UnitDescription description;
    const FrameKeys keys;
    ChassisClient chassis;
    juce::AudioBuffer<float> warmScratch;
    LinearRamp fadeIn { 0.0f };
    bool fadeInDone = false;
    bool keepingWarm = false;
    double hostRate = 48000.0;
    int preparedBlockSize = 0;
    bool inputRepaired = false;
};

/** Replaces non-finite input samples by silence and bounds huge ones, so no engine state is
    poisoned by a broken upstream plug-in; true when it had to repair a sample. */
bool sanitiseBlock (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
} // namespace jx
