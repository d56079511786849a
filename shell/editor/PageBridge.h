#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace jx
{
/*
    What crosses between an editor and its page stays ASCII-only. The Linux web view frames each
    message on its pipe by its length in characters but writes UTF-8 bytes, so a message with
    any non-ASCII character arrives cut short and is dropped.

    Events: emitPageEvent sends an all-ASCII payload through the framework's event channel; any
    other payload goes as a script whose JSON has \uXXXX escapes, which the page's JSON parser
    turns back into the same characters, so any page receives exactly the payload.

    Native results go through the framework's completion, which writes raw UTF-8 JSON. There,
    every string that is not plain ASCII is sent as pageTextMark followed by the string's ASCII
    JSON literal; the page bus (`fromEditor` in bus.js) restores it. An ASCII string that happens
    to start with the mark is wrapped the same way, so the round trip is exact for any text.
*/

/** Marks a wrapped string; U+0001 never starts a string anyone means to show. */
inline constexpr const char* pageTextMark = "\x01jx:";

/** `value` with every string that could not cross the bridge wrapped as described above
    (objects and arrays are copied, with their key order; other values stay as they are). */
juce::var forPage (const juce::var& value);

/** The script that raises event `eventId` with `payload` in the page, as the framework's own
    emit does but with ASCII-only JSON. */
juce::String pageEventScript (const juce::Identifier& eventId, const juce::var& payload);

/** Emits an event to the page when the browser is visible (like emitEventIfBrowserIsVisible). */
void emitPageEvent (juce::WebBrowserComponent& browser, const juce::Identifier& eventId, const juce::var& payload);

/** The native with its result passed through forPage before it reaches the page. */
juce::WebBrowserComponent::NativeFunction forPage (juce::WebBrowserComponent::NativeFunction function);

/** Registers a native whose result reaches the page intact (see forPage). */
juce::WebBrowserComponent::Options withPageNative (juce::WebBrowserComponent::Options options,
                                                   const juce::Identifier& name,
                                                   juce::WebBrowserComponent::NativeFunction function);
} // namespace jx
