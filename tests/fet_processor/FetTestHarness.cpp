/*
 * Drives a FET processor as a host would and supplies the signals and measurements used by the
 * tests. A global test environment keeps JUCE's GUI side alive for the whole run. Call prepare
 * before process: it stores the block size by which process steps through a buffer before handing
 * each slice to processBlock.
 */
#include "FetTestHarness.h"

using namespace jx::fet;

namespace jx::test
{
namespace
{
// The parameter tree's timer and the editor machinery expect a message thread to exist.
class FrameworkEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

// Registered during static initialisation, so it is in place before the tests start. GoogleTest
// takes ownership and deletes it.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment (new FrameworkEnvironment);
} // namespace

FetHarness::FetHarness() = default;

void FetHarness::set (const juce::String& id, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    // Returns from this function only: the failure is recorded, but the calling test runs on with
    // the value unchanged.
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

float FetHarness::get (const juce::String& id) const
{
    return processor.rawParameter (id)->load();
}

void FetHarness::prepare (double sampleRate, int newBlockSize, int numChannels)
{
    rate = sampleRate;
    blockSize = newBlockSize;

    // Any count other than 1 means stereo.
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // The layout has to be set before prepareToPlay, so that the processor prepares for the right
    // number of channels.
    processor.setBusesLayout (layout);

    processor.setRateAndBufferSizeDetails (sampleRate, newBlockSize);
    processor.prepareToPlay (sampleRate, newBlockSize);
}

void FetHarness::process (juce::AudioBuffer<float>& buffer)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, buffer.getNumSamples() - start);
        // Refers to the caller's samples without copying, so the result lands in place.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        processBlock (block);
    }
}

void FetHarness::processBlock (juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    // Held during the call, as a JUCE host wrapper does.
    const juce::ScopedLock lock (processor.getCallbackLock());
    processor.processBlock (buffer, midi);
}

juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double frequency, float amplitude,
                                   double sampleRate, int start)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // `start` offsets the time, so successive buffers can join into one unbroken wave.
        const auto value = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency
                                                          * (double) (start + i) / sampleRate));

        for (int ch = 0; ch < numChannels; ++ch)
            buffer.setSample (ch, i, value);
    }

    return buffer;
}

double rms (const float* samples, int numSamples)
{
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) samples[i] * samples[i];

    // An empty range gives 0 instead of dividing by zero.
    return std::sqrt (sum / juce::jmax (1, numSamples));
}

double rmsDb (const float* samples, int numSamples)
{
    // The floor turns silence into -240 dB instead of minus infinity.
    return 20.0 * std::log10 (std::max (rms (samples, numSamples), 1.0e-12));
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;

    return true;
}
} // namespace jx::test
