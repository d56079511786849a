/*
 * Checks the measured transfer curve, the probe that delivers it asynchronously, and the factory
 * presets. A curve is a flat list of input and output levels in dB, one pair per point, and comes
 * back empty when the stop callback ends the sweep. The probe hands its curve over on the message
 * thread, so its test has to pump the message queue itself.
 */
#include "plugins/tape/editor/TapeEditor.h"
#include "plugins/tape/processor/TapeProcessor.h"

#include <gtest/gtest.h>

#include <chrono>

namespace juce::detail
{
// This JUCE function is declared here so that the test can pump single messages. Passing true
// makes it return instead of waiting on an empty queue.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using namespace jx::tape;

namespace
{
TEST (TapeTransferSweep, UnityWhenTheTapeIsOutOfThePath)
{
    struct Case { float coloron, mix; };
    // Either setting alone must be enough to take the tape out.
    for (const auto& c : { Case { 0.0f, 100.0f }, Case { 1.0f, 0.0f } })
    {
        TapeEngineSnapshot s;
        s.coloron = c.coloron;
        s.mix = c.mix;
        const auto curve = measureTapeTransfer (s, {});
        ASSERT_EQ (curve.size(), (size_t) (2 * transferPoints));
        for (size_t i = 0; i < curve.size(); i += 2)
            EXPECT_NEAR (curve[i + 1], curve[i], 0.3) << curve[i];
    }
}

TEST (TapeTransferSweep, HotTapeCompressesTheTop)
{
    TapeEngineSnapshot s;
    s.input = 9.0f;
    const auto curve = measureTapeTransfer (s, {});
    ASSERT_FALSE (curve.empty());
    EXPECT_NEAR (curve[1], -60.0f, 1.0e-4f);   // first point on the unity line
    // The last pair is the loudest level, and output minus input there is its gain.
    const float top = curve[curve.size() - 1] - curve[curve.size() - 2];
    EXPECT_LT (top, -1.0f);
}

TEST (TapeTransferSweep, StopsBeforeTheNextLevelWhenAsked)
{
    int levels = 0;
    // The callback is asked before each level: three calls let it go on and the fourth stops it,
    // and the levels already measured are dropped.
    const auto curve = measureTapeTransfer ({}, [&] { return ++levels > 3; });
    EXPECT_TRUE (curve.empty());
    EXPECT_EQ (levels, 4);
}

TEST (TapeEditor, PresetsHoldTheNineFactorySettings)
{
    const auto& presets = TapeEditor::factoryPresets();
    ASSERT_EQ (presets.size(), 9u);
    EXPECT_EQ (presets[0].name, "Calibrated Reference");
    EXPECT_TRUE (presets[0].values.empty());
    EXPECT_EQ (presets[8].name, "Dead Heads (Demo)");

    // JUCE has to be initialised before the processor is built and must outlive it.
    juce::ScopedJuceInitialiser_GUI framework;
    TapeProcessor processor;
    for (const auto& preset : presets)
        for (const auto& [id, value] : preset.values)
            EXPECT_NE (processor.getParameterTree().getParameter (id), nullptr) << id;
}

TEST (TapeTransferProbe, DeliversOnTheMessageThreadAndStopsQuickly)
{
    juce::ScopedJuceInitialiser_GUI framework;
    std::atomic<int> delivered { 0 };
    auto probe = std::make_unique<TapeTransferProbe> ([&] (std::vector<float> curve)
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        EXPECT_EQ (curve.size(), (size_t) (2 * transferPoints));
        ++delivered;
    });
    probe->request ({});
    const auto until = juce::Time::getMillisecondCounter() + 20000;
    while (delivered.load() == 0 && juce::Time::getMillisecondCounter() < until)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    EXPECT_EQ (delivered.load(), 1);
    EXPECT_EQ (probe->completedSweeps(), 1);

    // Closing in the middle of a sweep returns within about one level, and what the unfinished
    // sweep would have sent never arrives.
    probe->request ({});
    // The pause gives the second sweep time to get under way.
    juce::Thread::sleep (20);
    const auto start = std::chrono::steady_clock::now();
    probe.reset();
    EXPECT_LT (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(), 0.5);
    // Pumping the queue after the probe is gone would bring out a late delivery.
    for (int i = 0; i < 50; ++i)
        juce::detail::dispatchNextMessageOnSystemQueue (true);
    EXPECT_EQ (delivered.load(), 1);
}
} // namespace
