/*
 * Loads the plug-in a test row names, optionally prepares it, and turns a failure on the way into
 * a recorded test failure plus a null result, so a test only has to check the pointer. Around that
 * sit helpers that synthesise and measure audio, and others that find a parameter by id and read
 * or set it in plain units. A global test environment starts the framework before the first test
 * and shuts it down after the last, because plug-ins are created on its message thread.
 */
#include "HostTestSupport.h"

namespace jx::host::test
{
namespace
{
/** The framework's message thread is the test's main thread; plug-ins are created on it. */
class FrameworkEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Keep the plug-ins under test out of any chassis frame that other test processes
        // on this machine create.
        const auto space = "ht" + juce::String::toHexString ((int) getpid());
        // Set before the framework starts and before any plug-in loads, so later readers in this
        // process see it. The process id keeps processes apart: pid 4660 gives "ht1234".
        setenv ("JX_CHASSIS_NAMESPACE", space.toRawUTF8(), 1);
        framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override { framework.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
};

// Registration has to happen before the tests run, hence a static initialiser. The test framework
// takes ownership of the object.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new FrameworkEnvironment);
} // namespace

std::unique_ptr<juce::AudioPluginInstance> DeliverableTest::load (double sampleRate, int blockSize) const
{
    juce::String error;
    auto instance = loadPlugin (juce::File (row().path), sampleRate, blockSize, error);

    if (instance == nullptr)
        ADD_FAILURE() << "cannot load " << row().path << ": " << error;

    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> DeliverableTest::loadPrepared (int channels, double sampleRate, int blockSize) const
{
    auto instance = load (sampleRate, blockSize);

    if (instance != nullptr && ! prepareInstance (*instance, channels, sampleRate, blockSize))
    {
        ADD_FAILURE() << row().name << " refused " << channels << " channels";
        return nullptr;
    }

    return instance;
}

void PrintTo (const Deliverable& row, std::ostream* stream)
{
    *stream << row.label << " (" << row.path << ")";
}

std::string rowName (const ::testing::TestParamInfo<Deliverable>& info)
{
    // The test framework accepts only unique, non-empty names made of letters, digits and
    // underscores, so the labels in the table must keep to that.
    return info.param.label;
}

juce::AudioBuffer<float> makeSine (int channels, int length, double sampleRate, float amplitude, double frequency)
{
    juce::AudioBuffer<float> audio (channels, length);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            audio.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate
                                                                  + ch * juce::MathConstants<double>::halfPi));

    return audio;
}

double toDb (double ratio)
{
    // The floor keeps a ratio of zero finite: it reads as -240 dB, while 0.5 reads as about -6.02
    // dB.
    return 20.0 * std::log10 (juce::jmax (ratio, 1.0e-12));
}

int peakIndex (const juce::AudioBuffer<float>& audio)
{
    const auto* samples = audio.getReadPointer (0);
    // The first of several equal magnitudes wins: 0.1, -0.5, 0.5 gives index 1.
    return (int) (std::max_element (samples, samples + audio.getNumSamples(),
                                    [] (float a, float b) { return std::abs (a) < std::abs (b); })
                  - samples);
}

juce::AudioProcessorParameter* parameterWithId (juce::AudioPluginInstance& instance, const juce::String& id)
{
    for (const auto& entry : listParameters (instance))
        if (entry.id == id)
            return entry.parameter;

    return nullptr;
}

std::optional<double> valueAt (const juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    const auto labels = choiceNames (parameter);

    if (labels.isEmpty())
        return plainValue (parameter, normalisedValue);

    // The text shown for the position is looked up among the labels; text that matches none gives
    // no value instead of a wrong index.
    const auto index = labels.indexOf (parameter.getText (normalisedValue, 64));
    return index >= 0 ? std::optional<double> (index) : std::nullopt;
}

void setParameter (juce::AudioPluginInstance& instance, const juce::String& id, const juce::String& value)
{
    auto* parameter = parameterWithId (instance, id);

    if (parameter == nullptr)
        ADD_FAILURE() << "no parameter " << id;
    else if (! setPlainValue (*parameter, value))
        ADD_FAILURE() << "parameter " << id << " refused " << value;
}
} // namespace jx::host::test
