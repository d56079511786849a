#pragma once

#include "shell/processor/UnitProcessor.h"
#include "tests/support/ConformanceSpec.h"
#include "tests/support/PluginRegistry.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <optional>

namespace jx::test
{
/** A fresh instance of a registered plug-in, its processor with its editor as hosts get it, and a
    harness that drives it. */
struct PluginInstance
{
    explicit PluginInstance (const RegisteredPlugin& plugin);

    /** The processor as a unit, or null when it does not run the unit block frame. */
    UnitProcessor* unit() const { return dynamic_cast<UnitProcessor*> (processor.get()); }

    std::unique_ptr<juce::AudioProcessor> processor;
    ProcessorHarness host { *processor };
};

/** A case run over every registered plug-in. */
class PluginTest : public ::testing::TestWithParam<RegisteredPlugin>
{
protected:
    const RegisteredPlugin& plugin() const { return GetParam(); }

    /** The plug-in's tests/<name>/conformance.json, read on first use. */
    const ConformanceSpec& spec();

private:
    std::optional<ConformanceSpec> loaded;
};

/** A case about the unit block frame: skipped for plug-ins that do not run it. */
class UnitFrameTest : public PluginTest
{
protected:
    void SetUp() override;
};

/** Test names end with the plug-in's registration name: Conformance/Suite.Case/fet. */
std::string pluginName (const ::testing::TestParamInfo<RegisteredPlugin>& info);

void PrintTo (const RegisteredPlugin& plugin, std::ostream* stream);
} // namespace jx::test

#define JX_INSTANTIATE_FOR_EVERY_PLUGIN(suite) \
    INSTANTIATE_TEST_SUITE_P (Conformance, suite, ::testing::ValuesIn (::jx::test::registeredPlugins()), \
                              ::jx::test::pluginName)
