/*
 * Builds the table of functions the rack's web page can call by name. Each entry turns the page's
 * JSON arguments into a call on the editor or the processor and then completes, even when the
 * arguments are unusable. A slot move is only queued here; the audio thread applies it later.
 */
#include "RackNatives.h"

#include "shell/editor/platform/WindowRaise.h"

namespace jx::rack
{
namespace
{
    using Args = const juce::Array<juce::var>&;
    using Completion = juce::WebBrowserComponent::NativeFunctionCompletion;

    // The page may pass any JSON value; only finite numbers in int range move anything.
    std::optional<int> integerFrom (const juce::var& value)
    {
        if (! (value.isInt() || value.isInt64() || value.isDouble() || value.isBool()))
            return std::nullopt;

        const auto number = (double) value;
        // The range test comes before the cast because converting an out-of-range double to int is
        // undefined. A delta of 1.9 becomes 1, true becomes 1, and 1e10 is refused.
        if (! std::isfinite (number) || number <= -2147483648.0 || number >= 2147483648.0)
            return std::nullopt;

        return (int) number;
    }
} // namespace

// The entries keep raw pointers to both arguments, so editor and processor must outlive the
// returned functions.
std::vector<NamedNative> makeRackNatives (juce::Component& editor, RackProcessor& processor)
{
    auto* component = &editor;
    auto* rack = &processor;

    return {
        { "bringToFront", [component] (Args, Completion complete)
          {
              raiseHostWindow (*component);
              complete ({});
          } },
        { "moveSlot", [rack] (Args args, Completion complete)
          {
              if (args.size() >= 2)
                  if (const auto position = integerFrom (args[0]))
                      if (const auto delta = integerFrom (args[1]))
                          rack->moveSlot (*position, *delta);

              complete ({});
          } },
        { "getUiState", [] (Args, Completion complete)
          {
              auto* state = new juce::DynamicObject();
              state->setProperty ("build", buildLine());
              complete (juce::var (state));
          } },
    };
}
} // namespace jx::rack
