/*
 * Sets up what the conformance cases share: it registers the test environment during static
 * initialisation, builds plug-in instances and loads each spec on first use.
 */
#include "ConformanceTest.h"

#include "tests/support/FrameworkEnvironment.h"

namespace jx::test
{
namespace
{
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment (new FrameworkEnvironment ("cf"));
} // namespace

PluginInstance::PluginInstance (const RegisteredPlugin& plugin)
    : processor (plugin.create())
{
}

const ConformanceSpec& PluginTest::spec()
{
    if (! loaded)
        loaded = loadConformanceSpec (plugin().conformanceFile);

    return *loaded;
}

void UnitFrameTest::SetUp()
{
    // Skipping here keeps the test body from running, so bodies can dereference unit() without a
    // null check.
    if (PluginInstance probe { plugin() }; probe.unit() == nullptr)
        GTEST_SKIP() << plugin().name << " does not run the unit block frame";
}

std::string pluginName (const ::testing::TestParamInfo<RegisteredPlugin>& info)
{
    return info.param.name;
}

void PrintTo (const RegisteredPlugin& plugin, std::ostream* stream)
{
    *stream << plugin.name;
}
} // namespace jx::test
