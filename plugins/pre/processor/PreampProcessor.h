#pragma once

#include "PreampParameters.h"
#include "plugins/pre/dsp/PreampEngine.h"
#include "shell/dsp/LinearRamp.h"
#include "shell/processor/Oversampler.h"
#include "shell/processor/UnitProcessor.h"

#include <vector>

namespace jx::pre
{
/** The switches whose change swaps the engine sets (the circuit itself changes). */
struct PreampIdentity
{
    int law = classA;
    int source = 1;
    int unit = 1;
    bool lowImpedance = false;

    bool operator== (const PreampIdentity&) const = default;
};

/**
    The preamp plug-in: two engine sets (left and right) at twice the host rate below 88.2 kHz,
    crossfaded in 30 ms when the circuit switches move; pad, the clean blend of `coloron`, the
    delta of the clean path, static and measured Match, output gain, phase and the power fade.
*/
class PreampProcessor : public UnitProcessor
{
public:
    PreampProcessor();
    ~PreampProcessor() override;

    PreampConfig readConfig() const noexcept;
    PreampIdentity readIdentity() const noexcept;

    // Meters beyond the frame's in, out (meterIn, meterOut), ag (meterAutogain) and rail
    // (supplyGain): written by the audio thread once per block, read by the editor.
    std::atomic<float> meterStress { 0.0f };
    std::atomic<float> meterFlux { 0.0f };
    std::atomic<float> meterEff { 0.0f };

    /** One engine: set 0 or 1, channel 0 (left) or 1 (right); read-only. */
    const PreampEngine& engine (int set, int channel) const noexcept { return engines[(size_t) (set * 2 + channel)]; }
    int activeSet() const noexcept { return active; }
    float crossfadePosition() const noexcept { return crossfade; }
    double matchResidual() const noexcept { return residualDb; }
    int getOversamplingFactor() const noexcept { return oversampler.factor(); }

private:
    float prepareEngines (double sampleRate, int maximumBlockSize) override;
    void processEngines (juce::AudioBuffer<float>&, int, int) override {}
    void processSlice (juce::AudioBuffer<float>& slice, const BlockTiming& timing) override;
    void bypassed() override;

    struct SampleControls
    {
        double padDb, colour, autogain, delta;
    };

    /** Per-sample values of one oversampled block, sized at prepare. */
    struct BlockScratch
    {
        std::vector<double> inLeft, inRight, activeLeft, activeRight, idleLeft, idleRight;
        std::vector<SampleControls> controls;

        void resize (size_t samples);
    };

    struct CircuitState
    {
        double padDb, effectiveDb;
        bool match;
    };

    /** Everything between the interference and the output stage: engines, clean blend, delta,
        static compensation, the Match measurement. */
    CircuitState runCircuit (juce::AudioBuffer<float>& slice, int numSamples, int numChannels);
    void switchEngineSets (const PreampConfig& config);
    void runEngines (juce::dsp::AudioBlock<float> up, bool stereo);
    void runSet (int set, const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                 int numSamples, bool stereo) noexcept;
    void applyMatch (juce::AudioBuffer<float>& processed, int numSamples, int numChannels, bool repaired);
    void updateMatch (double dryPower, double wetPower);
    void applyOutputStage (juce::AudioBuffer<float>& slice, int numSamples, int numChannels);
    void publishEngineMeters (bool stereo);

    std::array<PreampEngine, 4> engines;   // set 0 left, set 0 right, set 1 left, set 1 right
    PreampIdentity identity;
    int active = 0;
    float crossfade = 1.0f;
    double crossfadeStep = 0.0;
    Oversampler oversampler;

    LinearRamp outputRamp, phaseRamp, padRamp, colourRamp, deltaRamp, autogainRamp, matchRamp { 1.0f };
    std::array<LinearRamp, 2> effectiveGainRamps;

    double dryAverage = 1.0e-6, wetAverage = 1.0e-6, residualDb = 0.0;
    double drySum = 0.0, wetSum = 0.0;
    int windowFill = 0;
    double inputPeak = 0.0;
    BlockScratch scratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreampProcessor)
};
} // namespace jx::pre
