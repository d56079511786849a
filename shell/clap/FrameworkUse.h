#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <mutex>

namespace jx::clap
{
/**
    One plug-in instance's hold on the framework. The framework's own initialiser counts its
    users without a lock, while a CLAP host may create and destroy instances on several
    threads at once: every start and end of a hold is serialised here.
*/
class FrameworkUse
{
public:
    FrameworkUse()
    {
        const std::scoped_lock lock (mutex());
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    ~FrameworkUse()
    {
        const std::scoped_lock lock (mutex());
        initialiser.reset();
    }

    FrameworkUse (const FrameworkUse&) = delete;
    FrameworkUse& operator= (const FrameworkUse&) = delete;

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace jx::clap
