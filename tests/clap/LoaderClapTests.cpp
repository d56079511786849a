// The test unit's .clap through the test host's CLAP loader, as a framework plug-in instance.

#include "ClapTestSupport.h"
#include "ClapPluginLoader.h"
#include "shell/chassis/ChassisSegment.h"
#include "tests/support/HostileStateBlocks.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace jx::test
{
namespace
{
/** A bare X server has no window manager, so some window-manager atoms are missing and the
    framework's property writes fail; a real host (or a framework application) ignores such
    errors, and so must this test process instead of letting Xlib exit. */
void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    // RTLD_NOLOAD looks only for a copy already in the process; the library is loaded afresh just
    // when there is none.
    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);

    if (x11 == nullptr)
        x11 = dlopen ("libX11.so.6", RTLD_LAZY);

    if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (x11 != nullptr ? dlsym (x11, "XSetErrorHandler") : nullptr))
        setHandler ([] (void*, void*) { return 0; });
}

// Each test loads its own instance, so parameter values and activity counts start fresh every
// time.
class LoadedClap : public ::testing::Test
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = host::loadClapPlugin (testUnitClap(), 48000.0, 512, error);
        // A fatal assertion cannot be used in a function that returns a value, so this only
        // records the failure and callers must check for null themselves.
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // The loader names parameters by the decimal text of their CLAP id, so the plug-in's own
    // string is hashed first. Returns null when nothing matches.
    static juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& instance, const char* id)
    {
        for (auto* p : instance.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID() == juce::String (expectedId (id)))
                    return p;

        return nullptr;
    }

    static void setPlain (juce::AudioProcessorParameter& p, float plain, float min, float max)
    {
        // Maps linearly onto 0 to 1, so it fits only parameters with an unskewed range: 7.5 within
        // -24 to 24 becomes 31.5 / 48 = 0.65625.
        p.setValueNotifyingHost ((plain - min) / (max - min));
    }

    // Built before the test body and torn down after it, so the message manager outlives every
    // instance a test holds locally.
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F (LoadedClap, DescribesItselfAsTheUnit)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "JX Test Unit");

    const auto d = instance->getPluginDescription();
    EXPECT_EQ (d.pluginFormatName, "CLAP");
    EXPECT_EQ (d.manufacturerName, "Gravelhorn Labs");
    EXPECT_EQ (d.version, "0.6.0");
    EXPECT_EQ (instance->getParameters().size(), 10);
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
}

TEST_F (LoadedClap, MissingOrForeignFilesGiveAnError)
{
    juce::String error;
    EXPECT_EQ (host::loadClapPlugin (juce::File ("/nonexistent/x.clap"), 48000.0, 512, error), nullptr);
    EXPECT_TRUE (error.isNotEmpty());

    // This file exists but is no library, so it gets past a check for a missing file and must be
    // refused when it is opened.
    juce::TemporaryFile bogus (".clap");
    ASSERT_TRUE (bogus.getFile().replaceWithText ("not a shared library"));
    // Cleared so that the message from the first failure cannot satisfy the second check.
    error.clear();
    EXPECT_EQ (host::loadClapPlugin (bogus.getFile(), 48000.0, 512, error), nullptr);
    EXPECT_TRUE (error.isNotEmpty());
}

struct ProcessCase
{
    int channels;
    int blockSize;
};

class LoadedClapProcessing : public LoadedClap, public ::testing::WithParamInterface<ProcessCase> {};

TEST_P (LoadedClapProcessing, PassesAudioDelayedByItsLatency)
{
    const auto [channels, blockSize] = GetParam();
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // The layout is set before prepareToPlay, as the framework does not let buses change while an
    // instance is prepared.
    ASSERT_TRUE (instance->setBusesLayout (layout));
    instance->prepareToPlay (48000.0, blockSize);
    EXPECT_EQ (instance->getLatencySamples(), 16);

    constexpr int length = 2000;
    juce::AudioBuffer<float> audio (channels, length);
    // The fixed seed gives the same noise on each run, so a failing sample can be reproduced.
    juce::Random random (7);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            audio.setSample (ch, i, random.nextFloat() - 0.5f);

    // A deep copy, needed because the blocks below are processed in place over audio.
    juce::AudioBuffer<float> original (audio);
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += blockSize)
    {
        // The last block may be shorter than the prepared size: with 333 samples, six full blocks
        // cover 1998 and the seventh holds 2.
        const int n = juce::jmin (blockSize, length - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), channels, start, n);
        instance->processBlock (block, midi);
    }

    // The first 16 outputs come from before the signal began and have no input to compare with.
    // From there on, output 16 must equal input 0, output 17 input 1, and so on.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 16; i < length; ++i)
            ASSERT_NEAR (audio.getSample (ch, i), original.getSample (ch, i - 16), 1e-6f) << "channel " << ch << " sample " << i;

    instance->releaseResources();
}

// The sizes fall on both sides of the 16-sample latency: at 1 the delay spans many calls, at 17 it
// just fits in one. 333 and 17 also leave an uneven last block.
INSTANTIATE_TEST_SUITE_P (Layouts, LoadedClapProcessing,
                          ::testing::Values (ProcessCase { 2, 512 }, ProcessCase { 2, 64 }, ProcessCase { 2, 1 },
                                             ProcessCase { 2, 333 }, ProcessCase { 1, 512 }, ProcessCase { 1, 17 }));

TEST_F (LoadedClap, ParameterChangesReachTheAudio)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);

    auto* output = parameter (*instance, "output");
    ASSERT_NE (output, nullptr);
    // -24 is the bottom of the range, so the normalised value sent is 0.
    setPlain (*output, -24.0f, -24.0f, 24.0f);

    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;

    // Twenty blocks of 256 samples, about 107 ms, leave time for a gradual gain change to settle;
    // only the last sample is judged. The input is refilled each time because processing is in
    // place and the gain would otherwise compound.
    for (int block = 0; block < 20; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (audio.getWritePointer (ch), 1.0f, 256);

        instance->processBlock (audio, midi);
    }

    // -24 dB is a gain of about 0.063.
    EXPECT_NEAR (audio.getSample (0, 255), juce::Decibels::decibelsToGain (-24.0f), 1e-3f);
    EXPECT_EQ (output->getText (output->getValue(), 32).getFloatValue(), -24.0f);
}

//==============================================================================
TEST_F (LoadedClap, StateRoundTripsThroughTheStreams)
{
    // Declared outside the inner scope so that it survives the first instance, which is gone
    // before the state is restored into another.
    juce::MemoryBlock saved;

    {
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        setPlain (*parameter (*instance, "output"), 7.5f, -24.0f, 24.0f);
        setPlain (*parameter (*instance, "unit"), 5.0f, 1.0f, 8.0f);
        instance->getStateInformation (saved);
    }

    // The plug-in's own block, many stream calls long (the loader takes 64 bytes per call).
    ASSERT_GT (saved.getSize(), 64u);
    // Parsing succeeds only if the framework's binary header is at the very start, so a wrapper
    // added by the loader would show up here.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMS");

    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (host::clapHostActivity (*restored).lastStateLoadAccepted);
    // The expected values are the normalised forms: 31.5 / 48 = 0.65625 here and (5 - 1) / 7,
    // about 0.571, for "unit".
    EXPECT_NEAR (parameter (*restored, "output")->getValue(), (7.5f + 24.0f) / 48.0f, 1e-5f);
    EXPECT_NEAR (parameter (*restored, "unit")->getValue(), 4.0f / 7.0f, 1e-5f);
    EXPECT_GE (host::clapHostActivity (*restored).parameterRescans, 1);

    juce::MemoryBlock again;
    restored->getStateInformation (again);
    // Compares byte for byte, so saving must write the same parameters in the same order and
    // format each time.
    EXPECT_EQ (again, saved);
}

TEST_F (LoadedClap, DamagedOrEmptyStateLeavesParametersAlone)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    // -3 dB is stored as 21 / 48 = 0.4375, the value every rejected block below has to leave in
    // place.
    setPlain (*parameter (*instance, "output"), -3.0f, -24.0f, 24.0f);
    const auto before = parameter (*instance, "output")->getValue();

    juce::MemoryBlock garbage (3000);
    juce::Random (11).fillBitsRandomly (garbage.getData(), garbage.getSize());
    // Well-formed XML with a familiar parameter name but another root tag. If the tag were
    // ignored, output could move to 12 dB, or 0.75.
    const juce::String foreignXml ("<OTHER><PARAM id=\"output\" value=\"12\"/></OTHER>");
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (foreignXml), foreign);

    juce::MemoryBlock own;
    instance->getStateInformation (own);
    // The first half of a valid block keeps its header, so the damage shows only once the contents
    // are read.
    juce::MemoryBlock truncated (own.getData(), own.getSize() / 2);
    const auto entity = test::hostileStateBlocks().front();
    juce::MemoryBlock hostile (entity.bytes.data(), entity.bytes.size());

    // Each is ignored, and the host hears that it was, so it can tell the user.
    for (const auto* block : { &garbage, &foreign, &truncated, &hostile })
    {
        instance->setStateInformation (block->getData(), (int) block->getSize());
        EXPECT_FALSE (host::clapHostActivity (*instance).lastStateLoadAccepted);
        EXPECT_FLOAT_EQ (parameter (*instance, "output")->getValue(), before);
    }

    instance->setStateInformation (nullptr, 0);
    EXPECT_FALSE (host::clapHostActivity (*instance).lastStateLoadAccepted);
    EXPECT_FLOAT_EQ (parameter (*instance, "output")->getValue(), before);

    // The intact block is accepted afterwards, which shows that the refusals came from the data
    // and left the instance able to load.
    instance->setStateInformation (own.getData(), (int) own.getSize());
    EXPECT_TRUE (host::clapHostActivity (*instance).lastStateLoadAccepted);
}

//==============================================================================
TEST_F (LoadedClap, LatencyIsSixteenAndAnnounced)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    // Prepared at a rate other than the 48000 used for loading: the latency is a fixed number of
    // samples, not a length of time.
    instance->prepareToPlay (44100.0, 128);
    EXPECT_EQ (instance->getLatencySamples(), 16);
    EXPECT_GE (host::clapHostActivity (*instance).latencyChanged, 1);
}

TEST_F (LoadedClap, TrackNameAndColourReachTheUnitsChassisSlot)
{
    // Stand in for the rack: a frame of this process's namespace for the unit to join.
    ChassisSegment frame;
    // Uses the namespace this process put in its environment, so the unit looks for the same
    // frame. Creating it and opening one that exists are both accepted.
    ASSERT_NE (frame.createOrOpen (1, privateChassisNamespace()), ChassisSegment::Outcome::failed);
    ASSERT_TRUE (frame.isValid());

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    // The plug-in already asks for track info while loading, so the later check counts from this
    // baseline and expects exactly one more query.
    const auto queriesAtInit = host::clapHostActivity (*instance).trackInfoQueries;
    EXPECT_GE (queriesAtInit, 1);

    juce::AudioProcessor::TrackProperties track;
    track.name = "Lead Vox";
    track.colour = juce::Colour (0xff336699);
    instance->updateTrackProperties (track);
    EXPECT_EQ (host::clapHostActivity (*instance).trackInfoQueries, queriesAtInit + 1);

    instance->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> audio (2, 256);
    audio.clear();
    juce::MidiBuffer midi;

    for (int i = 0; i < 4; ++i)
        instance->processBlock (audio, midi);

    bool found = false;

    // The test does not know which slot the unit took, so it searches them all. Slots with owner 0
    // are skipped, so a name lying in one cannot count as a match.
    for (int s = 0; s < kChassisSlotCount; ++s)
    {
        const auto& slot = frame.slot (s);

        if (slot.owner != 0 && std::string (slot.trackName) == "Lead Vox")
        {
            found = true;
            EXPECT_EQ (slot.trackColour, 0xff336699u);
        }
    }

    EXPECT_TRUE (found);
    instance->releaseResources();
}
//==============================================================================
TEST_F (LoadedClap, DrivesThePluginsMessageLoopThroughOurTimersAndFds)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    // This is a copy of the counters, so the activity has to be fetched again after pumping to see
    // new callbacks.
    const auto activity = host::clapHostActivity (*instance);
    EXPECT_GE (activity.timers, 1);
    EXPECT_GE (activity.fds, 1);

    // The loop runs on the test thread, so timers can fire only while it is being pumped.
    pumpMessages (200);
    EXPECT_GE (host::clapHostActivity (*instance).timerCallbacks, 1);
}

TEST_F (LoadedClap, EditorEmbedsInOurWindow)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    ignoreXErrors();
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    // Declared after the instance, so the editor is destroyed first even when an assertion leaves
    // the test early.
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_GT (editor->getWidth(), 1);
    EXPECT_GT (editor->getHeight(), 1);

    // The editor needs a native window of its own before the plug-in's can be embedded in it;
    // pumping then lets the queued window work run.
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    pumpMessages (300);
    EXPECT_TRUE (host::clapHostActivity (*instance).editorAttached);

    // Resizes while attached, so the size change passes through the live embedding.
    editor->setSize (editor->getWidth() + 40, editor->getHeight() + 20);
    pumpMessages (100);

    // Deleting the editor must detach the plug-in's at once, as no messages are pumped before the
    // check.
    editor.reset();
    EXPECT_FALSE (host::clapHostActivity (*instance).editorAttached);
}
} // namespace
} // namespace jx::test
