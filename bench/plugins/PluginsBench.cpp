/*
 * Registers one benchmark per plug-in at run time from the registry, then hands control to the
 * benchmark library, which calls each registered lambda to build and time a processor.
 */
#include "bench/support/ProcessBlockBench.h"
#include "tests/support/PluginRegistry.h"

int main (int argc, char** argv)
{
    // Every registered plug-in's whole processBlock at its default settings.
    for (const auto& plugin : jx::test::registeredPlugins())
        benchmark::RegisterBenchmark (("processBlock/" + plugin.name).c_str(),
                                      [&plugin] (benchmark::State& state)
                                      {
                                          // Declared before the processor so that the framework is
                                          // up first and outlives it.
                                          juce::ScopedJuceInitialiser_GUI framework;
                                          std::unique_ptr<juce::AudioProcessor> processor (plugin.create());
                                          jx::bench::runProcessBlock (state, *processor);
                                      })
            ->Unit (benchmark::kMicrosecond);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
