/*
 * Puts a processor through concurrent use, then checks what it is left with. run starts the audio
 * thread, plays the message role on the calling thread, and joins before it compares states and
 * destroys the processor, so those last steps compete with no audio call. The threads talk through
 * atomics: one ends the audio loop, one records bad output, and automating marks the stretches in
 * which both sides move parameters. Each role seeds its own generator from the session's seed.
 */
#include "HostSession.h"

#include "tests/support/ProbeWaits.h"
#include "tests/support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <stdexcept>
#include <thread>

namespace jx::test
{
namespace
{
std::vector<juce::RangedAudioParameter*> hostParameters (juce::AudioProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> found;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            found.push_back (ranged);
    return found;
}

// Throws on an unknown id, so a misspelt curve parameter stops the test instead of being skipped.
juce::RangedAudioParameter& findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : hostParameters (processor))
        if (parameter->getParameterID() == id)
            return *parameter;
    throw std::invalid_argument ("no parameter " + id.toStdString());
}

bool isFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

std::unique_ptr<juce::XmlElement> stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}
/** The same attributes and parameters; a value may differ in its last bits, as it passes
    through its normalised form on the way in. */
void expectSameState (const juce::XmlElement& saved, const juce::XmlElement& restored)
{
    EXPECT_EQ (saved.getTagName(), restored.getTagName());
    EXPECT_EQ (saved.getNumAttributes(), restored.getNumAttributes());
    // Attributes are looked up by name and, below, parameters by id, so the order in which they
    // were written does not matter.
    for (int i = 0; i < saved.getNumAttributes(); ++i)
        EXPECT_EQ (saved.getAttributeValue (i), restored.getStringAttribute (saved.getAttributeName (i)))
            << saved.getAttributeName (i);

    ASSERT_EQ (saved.getNumChildElements(), restored.getNumChildElements());
    for (int i = 0; i < saved.getNumChildElements(); ++i)
    {
        const auto* was = saved.getChildElement (i);
        const auto id = was->getStringAttribute ("id");
        const auto* now = restored.getChildByAttribute ("id", id);
        // Must be an ASSERT: it leaves the function before the null pointer would be read.
        ASSERT_NE (now, nullptr) << "parameter " << id << " went missing";
        const auto value = was->getDoubleAttribute ("value");
        // The tolerance grows with the value: 1e-5 up to a magnitude of 1, then in proportion, so
        // 2e-4 for a value of 20.
        EXPECT_NEAR (now->getDoubleAttribute ("value"), value, 1e-5 * std::max (1.0, std::abs (value))) << id;
    }
}
} // namespace

HostSession::HostSession (Plugin pluginToRun, unsigned sessionSeed)
    : plugin (std::move (pluginToRun)), seed (sessionSeed)
{
}

void HostSession::run (double seconds)
{
    std::atomic<bool> stop { false }, allFinite { true };
    // The thread borrows stop and allFinite by reference, so it has to be joined before they go
    // out of scope. Seed + 1 gives it a different random sequence from the message role's.
    std::thread audio ([&] { audioThread (stop, allFinite, seed + 1); });
    messageRole (seconds);
    stop.store (true);
    audio.join();

    EXPECT_TRUE (allFinite.load()) << "the audio thread put out a sample that is not finite";
    // Comes before the destroy, which leaves no processor to ask for its state.
    expectStateRoundTrips();
    expectPromptDestroy();
}

void HostSession::audioThread (const std::atomic<bool>& stop, std::atomic<bool>& allFinite, unsigned audioSeed)
{
    std::mt19937 random (audioSeed);
    const auto parameters = hostParameters (*plugin.processor);
    // Needs at least one parameter: with none, size() - 1 would wrap round to a huge index.
    std::uniform_int_distribution<size_t> anyParameter (0, parameters.size() - 1);
    std::uniform_real_distribution<float> anyValue (0.0f, 1.0f), noise (-0.5f, 0.5f);
    constexpr std::array rates { 44100.0, 48000.0, 96000.0 };
    constexpr int maximumBlock = 512;

    ProcessorHarness host (*plugin.processor);
    juce::AudioBuffer<float> block (2, maximumBlock);
    std::uniform_int_distribution<int> blockLength (1, maximumBlock);

    // Due at once, so the first pass prepares the processor before any block reaches it.
    auto nextPrepare = std::chrono::steady_clock::now();
    for (size_t prepares = 0; ! stop.load();)
    {
        // A host prepares again now and then: a new rate, which the probe follows too.
        if (std::chrono::steady_clock::now() >= nextPrepare)
        {
            // Steps through 44100, 48000 and 96000 and starts over, about every 600 ms. The
            // maximum block stays the same, so the blocks below always fit it.
            host.prepare (rates[prepares++ % rates.size()], maximumBlock);
            nextPrepare += std::chrono::milliseconds (600);
        }

        if (automating.load())
            for (int n = 0; n < 3; ++n)
                parameters[anyParameter (random)]->setValueNotifyingHost (anyValue (random));

        // A view onto the start of block's own memory, not a copy, with a new length from 1 to 512
        // each time, so the processor meets uneven block sizes.
        juce::AudioBuffer<float> part (block.getArrayOfWritePointers(), 2, 0, blockLength (random));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < part.getNumSamples(); ++i)
                part.setSample (ch, i, noise (random));

        host.processBlock (part);
        // Only ever cleared here, so one bad block fails the session however many good ones
        // follow.
        if (! isFinite (part))
            allFinite.store (false);
    }
}

void HostSession::messageRole (double seconds)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> anyValue (0.0f, 1.0f);
    std::uniform_int_distribution<size_t> anyCurveParameter (0, plugin.curveParameters.size() - 1);
    auto& processor = *plugin.processor;
    // A reference cast, so a processor without StateLoading throws here rather than giving a null
    // to use later.
    auto& loader = dynamic_cast<StateLoading&> (processor);

    plugin.probe.enable();   // the editor opens
    std::vector<juce::MemoryBlock> saved;
    int seenCurves = plugin.probe.measurements();
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);

    int editorReads = 0;

    // Past the end, all holds until the editor has had something new to read (a sanitizer's
    // slow probe may not have finished a sweep by then): the session checks what it ran.
    const auto giveUp = end + std::chrono::seconds (60);
    // editorReads is captured by reference, so the first successful wait for a curve ends an
    // overrun. Without any, the loop gives up 60 seconds past the end.
    const auto goOn = [&]
    {
        const auto now = std::chrono::steady_clock::now();
        return now < end || (editorReads == 0 && now < giveUp);
    };

    // With a sleep of 2 ms per tick, a cycle of 400 ticks lasts at least 800 ms: parameters move
    // during the first 100 ticks and rest for the other 300.
    for (int tick = 0; goOn(); ++tick)
    {
        // Controls move and states load for a while, then all holds for more than two probe
        // passes: a curve that waits for its settings to hold still gets its sweep too.
        automating.store (tick % 400 < 100 && std::chrono::steady_clock::now() < end);
        if (automating.load())
            findParameter (processor, plugin.curveParameters[anyCurveParameter (random)]).setValueNotifyingHost (anyValue (random));

        // Compares for a difference, not a step of one: several sweeps finished since the last
        // tick lead to a single read of the newest curves.
        if (const auto counted = plugin.probe.measurements(); counted != seenCurves)
        {
            seenCurves = counted;
            EXPECT_TRUE (plugin.readLikeEditor()) << "the editor read something not finite at tick " << tick;
            ++editorReads;
        }

        // Saving goes on during the quiet stretch too, since it changes no setting.
        if (tick % 20 == 0)
        {
            saved.emplace_back();
            processor.getStateInformation (saved.back());
        }
        // Loads fall halfway between saves, at ticks 10, 30, 50 and so on. Tick 0 has already
        // saved, so the list is never empty when one is drawn. They wait for automating because a
        // load would disturb the quiet stretch.
        if (tick % 20 == 10 && automating.load())
        {
            const auto& earlier = saved[(size_t) random() % saved.size()];
            EXPECT_TRUE (loader.loadStateBlock (earlier.getData(), (int) earlier.getSize()))
                << "a state saved during the session was refused at tick " << tick;
        }
        if (tick % 100 == 99)
        {
            plugin.probe.disable();   // the editor closes and opens again
            plugin.probe.enable();
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    // The last tick may have left this on, and the audio thread still runs until run sets stop.
    automating.store (false);
    EXPECT_GT (editorReads, 0) << "the probe published nothing while the session ran";
}

void HostSession::expectStateRoundTrips()
{
    auto& processor = *plugin.processor;
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // Taken before the parameters are flipped, as the reference for the comparison.
    const auto before = stateOf (processor);

    // Mirrors each normalised value, so 0.2 becomes 0.8: a restore that did nothing would then
    // show up as a difference.
    for (auto* parameter : hostParameters (processor))
        parameter->setValueNotifyingHost (1.0f - parameter->getValue());
    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    const auto after = stateOf (processor);
    // The null checks stand before the dereference below, as getXmlFromBinary returns null for
    // data it can't read.
    ASSERT_NE (before, nullptr);
    ASSERT_NE (after, nullptr);
    expectSameState (*before, *after);
}

// Has to be the last step and makes a session good for one run: afterwards plugin.processor is
// null.
void HostSession::expectPromptDestroy()
{
    // A curve parameter moves and the editor opens again, so the probe has a sweep to do; the
    // processor goes at some point of it.
    std::mt19937 random (seed + 2);
    auto& moved = findParameter (*plugin.processor, plugin.curveParameters.front());
    moved.setValueNotifyingHost (1.0f - moved.getValue());
    plugin.probe.enable();
    // A wait of 0 to 300 ms, drawn from the seed, lets different seeds catch the probe at
    // different points.
    std::this_thread::sleep_for (std::chrono::milliseconds (std::uniform_int_distribution<int> (0, 300) (random)));

    // The clock starts after the wait, so only the destructor's time counts against stopBound.
    const auto destroyStart = std::chrono::steady_clock::now();
    plugin.processor.reset();
    EXPECT_LT (std::chrono::steady_clock::now() - destroyStart, stopBound);
}
} // namespace jx::test
