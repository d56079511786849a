#pragma once

#include "FetAutogain.h"
#include "FetParameters.h"
#include "fet/dsp/FetChannel.h"
#include "fet/dsp/FetTransientAnalysis.h"
#include "processor/UnitProcessor.h"

#include <juce_dsp/juce_dsp.h>

namespace jx
{
/**
    The FET compressor plug-in: two FET channels run at twice the host rate below 88.2 kHz,
    with stereo link, side-chain listen, dry/wet mix, delta monitor, autogain, a faded power
    bypass and the transient analysis, inside the shared unit block frame.
*/
class FetCompProcessor : public UnitProcessor
{
public:
    FetCompProcessor();
    ~FetCompProcessor() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;

    /** The FET controls as the engines see them; safe from any thread (reads atomics only). */
    FetSettings readSettings() const;

    // Meters: written by the audio thread once per block, read by the editor.
    std::atomic<float> meterGr { 0.0f };
    std::atomic<float> meterIn { -70.0f };
    std::atomic<float> meterOut { -70.0f };
    std::atomic<float> meterAutogain { 0.0f };
    std::atomic<float> meterFet { 0.0f };
    std::atomic<float> meterStage { 0.0f };
    std::atomic<float> meterFlux { 0.0f };
    std::atomic<float> meterGate { 0.0f };

    /** Transient meters and the attack scope; see FetTransientMeters for the hand-over rule. */
    FetTransientMeters& transientMeters() noexcept { return transients; }
    const FetTransientMeters& transientMeters() const noexcept { return transients; }

    /** The latency the oversampler reports, in (possibly fractional) samples. */
    float getOversamplingLatency() const noexcept { return latency; }
    int getOversamplingFactor() const noexcept { return factor; }

    /** The engine of channel 0 (left) or 1 (right), read-only. */
    const FetChannel& engine (int channel) const noexcept { return channels[(std::size_t) channel]; }

private:
    struct Params;

    void processSlice (juce::AudioBuffer<float>& slice, const BlockTiming& timing);
    void runBypass (juce::AudioBuffer<float>& slice, int n);
    void applyUnitTolerances();
    void runEngines (juce::dsp::AudioBlock<float> block);
    void storeEngineMeters (int c);
    void runDelta (juce::AudioBuffer<float>& slice, int n, int c);
    void runAutogain (juce::AudioBuffer<float>& slice, int n, int c, double inputPower);
    void resetAutogain();

    static float peakDb (const juce::AudioBuffer<float>& buffer, int n);
    static double meanSquare (const juce::AudioBuffer<float>& buffer, int n, int c);

    std::unique_ptr<Params> params;

    FetTransientMeters transients;
    std::array<FetChannel, 2> channels;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    juce::dsp::DryWetMixer<float> mixer;

    juce::LinearSmoothedValue<float> inputGain, outputGain, calibration, deltaAmount, listenAmount;
    juce::AudioBuffer<float> deltaCopy;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> deltaDelay { 8192 };

    FetAutogain autogain;
    juce::LinearSmoothedValue<float> autogainGain;
    juce::LinearSmoothedValue<float> powerAmount;
    juce::AudioBuffer<float> dryCopy;

    double baseRate = 48000.0;
    int preparedBlockSize = 0;
    int factor = 1;
    float latency = 0.0f;
    int lastUnit = 0;
    float lastPair = -1.0f;

    FetTransientAnalysis transientAnalysis;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FetCompProcessor)
};
} // namespace jx
