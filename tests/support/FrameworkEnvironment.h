#pragma once

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace jx::test
{
/**
    What a test program that creates plug-ins needs around all its tests: the framework's message
    thread (the parameter tree and the editor machinery expect one) and a chassis namespace of its
    own, so its units never join a frame another test process on this machine opens. Register it
    once per program:
        const auto* environment = ::testing::AddGlobalTestEnvironment (new FrameworkEnvironment ("cf"));
*/
class FrameworkEnvironment : public ::testing::Environment
{
public:
    /** `prefix`: a few letters naming the program; the process ID follows. */
    explicit FrameworkEnvironment (const char* prefix) : namespacePrefix (prefix) {}

    void SetUp() override
    {
        // The namespace is read once, on first use: before any processor exists.
        const auto space = namespacePrefix + juce::String::toHexString ((int) getpid());
        setenv ("JX_CHASSIS_NAMESPACE", space.toRawUTF8(), 1);
        framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override { framework.reset(); }

private:
    juce::String namespacePrefix;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
};
} // namespace jx::test
