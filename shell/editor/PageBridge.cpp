#include "PageBridge.h"

namespace jx
{
namespace
{
const auto asciiJson = juce::JSON::FormatOptions {}.withSpacing (juce::JSON::Spacing::singleLine)
                                                   .withEncoding (juce::JSON::Encoding::ascii);

bool isAscii (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= 0x80)
            return false;

    return true;
}

bool crossesAsIs (const juce::String& text)
{
    return isAscii (text) && ! text.startsWith (pageTextMark);
}

// True when the framework's own JSON of the value is plain ASCII: every string and key is.
bool isAsciiOnly (const juce::var& value)
{
    if (value.isString())
        return isAscii (value.toString());

    if (const auto* array = value.getArray())
        return std::all_of (array->begin(), array->end(), [] (const juce::var& item) { return isAsciiOnly (item); });

    if (const auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            if (! isAscii (property.name.toString()) || ! isAsciiOnly (property.value))
                return false;

    return true;
}
} // namespace

juce::var forPage (const juce::var& value)
{
    if (value.isString())
    {
        const auto text = value.toString();
        return crossesAsIs (text) ? value : juce::var (pageTextMark + juce::JSON::toString (value, asciiJson));
    }

    if (const auto* array = value.getArray())
    {
        juce::Array<juce::var> copy;

        for (const auto& item : *array)
            copy.add (forPage (item));

        return copy;
    }

    if (const auto* object = value.getDynamicObject())
    {
        juce::DynamicObject::Ptr copy (new juce::DynamicObject());

        for (const auto& property : object->getProperties())
            copy->setProperty (property.name, forPage (property.value));

        return juce::var (copy.get());
    }

    return value;
}

juce::String pageEventScript (const juce::Identifier& eventId, const juce::var& payload)
{
    // The JSON text sits in a single-quoted script string: its backslashes and quotes get escaped.
    const auto json = juce::JSON::toString (payload, asciiJson).replace ("\\", "\\\\").replace ("'", "\\'");
    return "window.__JUCE__.backend.emitByBackend(" + juce::JSON::toString (eventId.toString(), asciiJson)
         + ", '" + json + "');";
}

void emitPageEvent (juce::WebBrowserComponent& browser, const juce::Identifier& eventId, const juce::var& payload)
{
    if (! browser.isVisible())
        return;

    // The framework's event channel is the cheap path (meters go thirty times a second), but it
    // writes raw UTF-8: only a payload without any non-ASCII text may take it.
    if (isAscii (eventId.toString()) && isAsciiOnly (payload))
        browser.emitEventIfBrowserIsVisible (eventId, payload);
    else
        browser.evaluateJavascript (pageEventScript (eventId, payload));
}

juce::WebBrowserComponent::NativeFunction forPage (juce::WebBrowserComponent::NativeFunction function)
{
    return [function = std::move (function)] (const juce::Array<juce::var>& args,
                                              juce::WebBrowserComponent::NativeFunctionCompletion complete)
    {
        function (args, [complete = std::move (complete)] (const juce::var& result) { complete (forPage (result)); });
    };
}

juce::WebBrowserComponent::Options withPageNative (juce::WebBrowserComponent::Options options,
                                                   const juce::Identifier& name,
                                                   juce::WebBrowserComponent::NativeFunction function)
{
    return options.withNativeFunction (name, forPage (std::move (function)));
}
} // namespace jx
